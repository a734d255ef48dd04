#pragma once

#include <QString>

#include <functional>

namespace velmora {

class ScriptHandlers;
class UrlLauncher;
class WebSso;
class WebViewEnv;

// What every web view needs from the composition root. The referenced services outlive every
// view.
struct WebContext
{
    WebSso &sso;
    WebViewEnv &environment;
    UrlLauncher &launcher;
    QString platformHost; // host, or host:port in development
    // Where the speech bridge registers its named handlers ("velmora_stt", "velmora_stt_stop")
    // on each new view; empty until it exists.
    std::function<void(ScriptHandlers &handlers)> attachHandlers;
};

} // namespace velmora
