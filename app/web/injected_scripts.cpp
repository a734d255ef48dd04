#include "injected_scripts.h"

#include "script_handlers.h"

#include <QFile>
#include <QRegularExpression>

namespace velmora {

namespace {

// A JavaScript regular expression literal that matches the host or any subdomain of it.
QString hostPattern(const QString &hostName)
{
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
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QWebEngineScript InjectedScripts::inApp(const QString &platformHostName)
{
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
    const QString head = QStringLiteral("(function () { try {\n  if (!") +
                         hostPattern(platformHostName) +
                         QStringLiteral(".test(location.hostname)) return;\n") +
                         QStringLiteral("  window.VELMORA_STT = true;\n"
                                        "  window.VELMORA_RINGS = true;\n");
    return makeScript(QStringLiteral("velmora-in-app"), head + body);
}

QWebEngineScript InjectedScripts::screen(const QString &platformHostName)
{
    const QString source =
        QStringLiteral("(function () { try {\n  if (!") + hostPattern(platformHostName) +
        QStringLiteral(".test(location.hostname)) return;\n") + QString::fromLatin1(kWhenRoot) +
        QStringLiteral("  velmoraWhenRoot(function (root) { root.classList.add('velmora-screen'); "
                       "});\n} catch (e) {} })();\n");
    return makeScript(QStringLiteral("velmora-screen"), source);
}

QWebEngineScript InjectedScripts::handlers(const QString &platformHostName)
{
    // The channel is opened on the first call: by then the engine's transport certainly exists.
    const QString source =
        QStringLiteral("(function () { try {\n  if (location.protocol !== 'https:' || !") +
        hostPattern(platformHostName) + QStringLiteral(".test(location.hostname)) return;\n") +
        qWebChannelSource() + QStringLiteral(R"(
  var pending = {}, next = 1, ready = null;
  var connect = function () {
    if (!ready) ready = new Promise(function (resolve) {
      new QWebChannel(qt.webChannelTransport, function (channel) {
        var handlers = channel.objects.)") +
        QLatin1String(ScriptHandlers::kChannelName) + QStringLiteral(R"(;
        handlers.answered.connect(function (id, answer) {
          var settle = pending[id];
          if (settle) { delete pending[id]; settle(JSON.parse(answer)); }
        });
        resolve(handlers);
      });
    });
    return ready;
  };
  Object.defineProperty(window, 'velmora', { value: Object.freeze({
    callHandler: function (name, argument) {
      return connect().then(function (handlers) {
        return new Promise(function (resolve) {
          var id = next++;
          pending[id] = resolve;
          handlers.call(id, String(name), JSON.stringify(argument === undefined ? null : argument));
        });
      });
    }
  }) });
} catch (e) {} })();
)");
    return makeScript(QStringLiteral("velmora-handlers"), source);
}

} // namespace velmora
