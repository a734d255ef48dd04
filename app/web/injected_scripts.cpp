/*
 * Builds the scripts that the web engine injects into pages of the platform's host. Each source is
 * a function that runs at once, returns early on another host and swallows its own errors, so a
 * failure does not disturb the page. Two scripts mark and extend the page, and the other two form
 * a bridge: handlers gives the page a callHandler function, and channel passes its calls to the
 * application and brings the answers back as document events.
 */
#include "injected_scripts.h"

#include "core/script_handlers.h"

#include <QFile>
#include <QRegularExpression>

namespace velmora {

namespace {

// A JavaScript regular expression literal that matches the host or any subdomain of it.
QString hostPattern(const QString &hostName)
{
    // Escaping makes the dots of the name literal. The host a.b gives /(^|\.)a\.b$/, which matches
    // a.b and x.a.b but not xa.b.
    return QStringLiteral("/(^|\\.)") + QRegularExpression::escape(hostName) + QStringLiteral("$/");
}

// The root element does not exist yet when the document is created: wait for it.
const char *const kWhenRoot = R"(
function velmoraWhenRoot(done) {
  if (document.documentElement) { done(document.documentElement); return; }
  var watcher = new MutationObserver(function () {
    if (document.documentElement) { watcher.disconnect(); done(document.documentElement); }
  });
  watcher.observe(document, { childList: true });
}
)";

// Scripts run at document creation, before the page's own, in the main frame only. The main world
// shares its globals with the page; channel() replaces that setting afterwards.
QWebEngineScript makeScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setWorldId(QWebEngineScript::MainWorld);
    return script;
}

QString qWebChannelSource()
{
    // The client library comes from Qt's WebChannel module. If it cannot be opened the result is
    // empty, and the channel script then has no QWebChannel to construct.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QWebEngineScript InjectedScripts::inApp(const QString &platformHostName)
{
    // The body does not depend on the host, so it is built once; it closes the function and try
    // block that head opens. The inline style hides links as soon as the root exists, while the
    // stylesheet and script wait until the document is parsed. The id check prevents adding them
    // twice. The UTC day in their addresses lets a cached copy serve for at most that day.
    static const QString body = QString::fromLatin1(kWhenRoot) + QStringLiteral(R"(
  velmoraWhenRoot(function (root) {
    try {
      root.classList.add('velmora-app');
      var style = document.createElement('style');
      style.textContent = 'html.velmora-app a[href$="logout.php"]{display:none!important}' +
        'html.velmora-app a[href$="login.php"]:not([data-velmora]){visibility:hidden}';
      root.appendChild(style);
    } catch (e) {}
  });
  var add = function () {
    try {
      if (document.getElementById('velmora-app-css')) return;
      var day = new Date().toISOString().slice(0, 10);
      var parent = document.head || document.documentElement;
      var link = document.createElement('link');
      link.id = 'velmora-app-css';
      link.rel = 'stylesheet';
      link.href = '/assets/inapp/velmora-app.css?d=' + day;
      parent.appendChild(link);
      var script = document.createElement('script');
      script.src = '/assets/inapp/velmora-app.js?d=' + day;
      parent.appendChild(script);
    } catch (e) {}
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', add);
  else add();
} catch (e) {} })();
)");
    // The host test comes first, so on other hosts neither the flags nor anything in the body
    // takes effect.
    const QString head = QStringLiteral("(function () { try {\n  if (!") +
                         hostPattern(platformHostName) +
                         QStringLiteral(".test(location.hostname)) return;\n") +
                         QStringLiteral("  window.VELMORA_STT = true;\n"
                                        "  window.VELMORA_RINGS = true;\n");
    return makeScript(QStringLiteral("velmora-in-app"), head + body);
}

QWebEngineScript InjectedScripts::screen(const QString &platformHostName)
{
    // The helper is pasted inside the wrapping function, which keeps velmoraWhenRoot out of the
    // page's globals.
    const QString source =
        QStringLiteral("(function () { try {\n  if (!") + hostPattern(platformHostName) +
        QStringLiteral(".test(location.hostname)) return;\n") + QString::fromLatin1(kWhenRoot) +
        QStringLiteral("  velmoraWhenRoot(function (root) { root.classList.add('velmora-screen'); "
                       "});\n} catch (e) {} })();\n");
    return makeScript(QStringLiteral("velmora-screen"), source);
}

// Each call takes the next id and stores its resolve function in pending until an answer with that
// id arrives; the entry is then deleted, so a repeated answer is ignored. A first call of
// callHandler('x') sends {"id":1,"name":"x","argument":null}: undefined is turned into null
// because JSON would drop the key. The promise is never rejected, so a call without an answer
// stays pending.
QWebEngineScript InjectedScripts::handlers(const QString &platformHostName)
{
    // The page's half: calls and answers travel as JSON text in events on the document, which
    // a frame of another site cannot reach.
    const QString source =
        QStringLiteral("(function () { try {\n  if (location.protocol !== 'https:' || !") +
        hostPattern(platformHostName) + QStringLiteral(R"(.test(location.hostname)) return;
  var pending = {}, next = 1;
  document.addEventListener('velmora:answer', function (event) {
    try {
      var message = JSON.parse(event.detail);
      var settle = pending[message.id];
      if (settle) { delete pending[message.id]; settle(message.answer); }
    } catch (e) {}
  });
  Object.defineProperty(window, 'velmora', { value: Object.freeze({
    callHandler: function (name, argument) {
      return new Promise(function (resolve) {
        var id = next++;
        pending[id] = resolve;
        document.dispatchEvent(new CustomEvent('velmora:call', { detail: JSON.stringify({
          id: id, name: String(name), argument: argument === undefined ? null : argument }) }));
      });
    }
  }) });
} catch (e) {} })();
)");
    return makeScript(QStringLiteral("velmora-handlers"), source);
}

// connect() keeps its promise in ready, so all calls share one channel. The answered signal is
// connected before the promise resolves, so even the first answer is heard. Arguments and answers
// cross the channel as JSON text: id 1 with the answer text "ok" in quotes becomes
// {"id":1,"answer":"ok"} in the event. kChannelName is pasted in as a property name and must
// therefore be a valid JavaScript identifier.
QWebEngineScript InjectedScripts::channel(const QString &platformHostName)
{
    // The application's half, in a world of its own: the engine offers the channel's transport
    // to every frame, so only this world may hold it, and only in the main frame of a platform
    // page. It is opened on the first call: by then the transport certainly exists.
    const QString source =
        QStringLiteral("(function () { try {\n  if (location.protocol !== 'https:' || !") +
        hostPattern(platformHostName) + QStringLiteral(".test(location.hostname)) return;\n") +
        qWebChannelSource() + QStringLiteral(R"(
  var ready = null;
  var connect = function () {
    if (!ready) ready = new Promise(function (resolve) {
      new QWebChannel(qt.webChannelTransport, function (channel) {
        var handlers = channel.objects.)") +
        QLatin1String(ScriptHandlers::kChannelName) + QStringLiteral(R"(;
        handlers.answered.connect(function (id, answer) {
          document.dispatchEvent(new CustomEvent('velmora:answer', {
            detail: JSON.stringify({ id: id, answer: JSON.parse(answer) }) }));
        });
        resolve(handlers);
      });
    });
    return ready;
  };
  document.addEventListener('velmora:call', function (event) {
    try {
      var call = JSON.parse(event.detail);
      connect().then(function (handlers) {
        handlers.call(Number(call.id), String(call.name), JSON.stringify(call.argument));
      });
    } catch (e) {}
  });
} catch (e) {} })();
)");
    QWebEngineScript script = makeScript(QStringLiteral("velmora-channel"), source);
    // This overrides the main world set by makeScript. The two worlds share the document and its
    // events but not their globals, so the page can call through events without seeing the channel
    // object.
    script.setWorldId(kChannelWorld);
    return script;
}

} // namespace velmora
