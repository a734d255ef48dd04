/*
 * Serves a simulated website and the hand-over that signs a client into it. The API call trades a
 * page key for a single-use code, opening the returned address swaps that code for a session
 * cookie, and the redirect then lands on the requested page. The codes, the sessions and the extra
 * script live in one shared state object that the handlers capture. Signed-in pages go through a
 * common guard, while the sign-in, sign-out, asset, download and probe pages answer without a
 * session. The order matters: a code must be issued before it can be redeemed, and a session
 * opened before a guarded page renders.
 */
#include "sim/web_routes.h"

#include "sim/api_routes.h"
#include "sim/platform_simulator.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <memory>

namespace velmora::sim {
namespace {

// signedIn looks for this name, signOn sets it and "/logout.php" expires it, so the three must
// keep using the same constant.
const QString kCookieName = QStringLiteral("velmora_site");

// Holds only pointers to string literals, so a copy captured by a handler stays valid for the
// whole run.
struct TargetPage
{
    // Plain ASCII: it is compared with the client's "target", forms the page's path and is printed
    // in the page's #target.
    const char *key;
    // UTF-8 with Romanian letters, so it must be read with fromUtf8, not as Latin-1 like the key.
    const char *title;
};

// The keys the client sends, with the heading of each simulated page.
constexpr TargetPage kTargets[] = {
    {"quiz", "Quiz de azi"},
    {"study", "Studiu"},
    {"verse_review", "Recapitulare versete"},
    {"journal", "Jurnalul de Expediții"},
    {"arena", "Arena"},
    {"arena_room", "Sala Arena"},
    {"arena_approvals", "Aprobări Arena"},
    {"arena_test", "Test conexiune Arena"},
    {"team_details", "Echipa"},
    {"club_stats", "Statistici club"},
    {"club_coverage", "Acoperire capitole"},
    {"profile", "Profil"},
    {"web_home", "Platforma"},
    {"dashboard", "Panou"},
};

// One-time sign-on codes and the site sessions they opened.
struct WebState
{
    // An entry leaves the map the first time its code is presented, so opening the same address
    // twice signs on only once.
    QHash<QString, QString> codes; // code -> page path with query
    // The cookie values that signedIn accepts.
    QSet<QString> sessions;
    QString inAppScript; // appended to the daily script, set through /_sim/inapp-script
};

// Joins four 32-bit numbers from the system's generator into 32 hexadecimal digits, used for both
// codes and session values.
QString randomHex()
{
    QString text;
    // Each number is padded to eight digits, so 0x1f adds "0000001f"; without the padding the
    // length would vary from call to call.
    for (int i = 0; i < 4; ++i)
        text += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return text;
}

// The name the client used to reach the simulator, with the port if it sent one, so that addresses
// built from it lead back to the same place.
QString hostOf(const HttpRequest &request)
{
    return QString::fromLatin1(request.header("Host"));
}

// Escapes the title but inserts the body as markup, so callers must escape any request text they
// put into the body. Both values are filled in by one arg call, which leaves a "%1" inside the
// title or the body untouched.
QByteArray html(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;background:#0d1460;color:#eff1ff;"
                          "margin:24px}a{color:#ffd27a;display:block;margin:8px 0}</style>"
                          "</head><body>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

HttpResponse page(const QString &title, const QString &body)
{
    return HttpResponse::raw(200, "text/html; charset=utf-8", html(title, body));
}

// "no-store" keeps the browser from reusing the redirect: the same page address answers
// differently once the visitor has signed in.
HttpResponse redirect(const QString &location)
{
    return HttpResponse::raw(302, "text/html; charset=utf-8", {})
        .withHeader("Location", location.toUtf8())
        .withHeader("Cache-Control", "no-store");
}

// Walks the "name=value" pairs of the Cookie header and accepts the first one that names an open
// session. For "a=1; velmora_site=X" the second piece has a leading space, hence the trimming.
bool signedIn(const WebState &state, const HttpRequest &request)
{
    const QList<QByteArray> cookies = request.header("Cookie").split(';');
    for (const QByteArray &cookie : cookies) {
        const QByteArray trimmed = cookie.trimmed();
        // With the "=" included, a cookie whose name merely begins the same way, such as
        // "velmora_site2", does not match.
        const QByteArray prefix = kCookieName.toLatin1() + '=';
        if (trimmed.startsWith(prefix) &&
            state.sessions.contains(QString::fromLatin1(trimmed.mid(prefix.size()))))
            return true;
    }
    return false;
}

// A page of the signed-in site: without the site's session it sends the visitor to sign in.
PageRoute sitePage(std::shared_ptr<WebState> state,
                   std::function<HttpResponse(const HttpRequest &)> render)
{
    // The handler keeps its own reference to the state and checks the session on every request, so
    // a page opened before signing on works as soon as the cookie is there.
    return {{"GET"}, [state, render](const HttpRequest &request) {
                if (!signedIn(*state, request))
                    return redirect(QStringLiteral("/login.php"));
                return render(request);
            }};
}

// Turns a page key and an optional numeric id into a one-time sign-on address. Target "arena_room"
// with id 42 stores "/web/arena_room.php?id=42" under a new code and returns only the address with
// the code; signOn later looks up the path.
HttpResponse webSession(WebState &state, const ApiCall &call)
{
    const QString key = call.body.value(QStringLiteral("target")).toString();
    bool known = false;
    // The match is exact and case-sensitive. A missing or non-text "target" reads as an empty
    // string, which equals no key and is refused.
    for (const TargetPage &target : kTargets)
        known = known || key == QLatin1String(target.key);
    if (!known)
        return refusal(QStringLiteral("Pagina cerută nu există."));
    // Must have the same form as the paths addWebRoutes registers for kTargets, or the redirect
    // after sign-on would miss the page.
    QString path = QStringLiteral("/web/") + key + QStringLiteral(".php");
    const QJsonValue id = call.body.value(QStringLiteral("id"));
    // Only a JSON number counts: an id sent as the text "42" is ignored and the page opens without
    // one. A number with a fraction, such as 7.5, becomes 0 in toInteger.
    if (id.isDouble())
        path += QStringLiteral("?id=") + QString::number(id.toInteger());
    const QString code = randomHex();
    state.codes.insert(code, path);
    return success(
        QJsonObject{{QStringLiteral("url"), QStringLiteral("https://") + hostOf(call.request) +
                                                QStringLiteral("/sso.php?code=") + code}});
}

// Redeems a code from webSession: opens a session, hands its value to the browser as a cookie and
// redirects to the page stored with the code.
HttpResponse signOn(WebState &state, const HttpRequest &request)
{
    // take returns the path and removes the code in one step. An unknown or used code yields an
    // empty string, which cannot be confused with a stored path because those all begin with
    // "/web/".
    const QString path = state.codes.take(request.queryValue(QStringLiteral("code")));
    if (path.isEmpty())
        return redirect(QStringLiteral("/login.php"));
    const QString session = randomHex();
    state.sessions.insert(session);
    // "Path=/" sends the cookie to the whole site, "Secure" limits it to secure connections, and
    // "HttpOnly" hides it from page scripts. With "SameSite=Lax" it still goes along when a link
    // from another site opens a page here, but not when such a site loads one in a frame.
    return redirect(path).withHeader("Set-Cookie", (kCookieName + QLatin1Char('=') + session +
                                                    QStringLiteral("; Path=/; Secure; HttpOnly; "
                                                                   "SameSite=Lax"))
                                                       .toLatin1());
}

// Shows what the request asked for in elements with fixed ids, so the key and the id that arrived
// can be read back from the page.
HttpResponse targetPage(const TargetPage &target, const HttpRequest &request)
{
    const QString id = request.queryValue(QStringLiteral("id"));
    const QString key = QLatin1String(target.key);
    const QString heading = QString::fromUtf8(target.title);
    QString title = heading + QStringLiteral(" — ") + hostOf(request);
    // The four Arena keys get a title of their own that includes the id. "arena_room" with id 42
    // on host "sim.test" gives "Arena — Sala Arena 42 — sim.test"; without an id the number and
    // its space are left out.
    if (key.startsWith(QLatin1String("arena")))
        title = QStringLiteral("Arena — ") + heading + (id.isEmpty() ? QString() : u' ' + id) +
                QStringLiteral(" — ") + hostOf(request);
    // The id comes from the query and is escaped; the key comes from kTargets and needs no
    // escaping.
    const QString body =
        QStringLiteral("<h1>%1</h1><p id=\"target\">%2</p><p id=\"id\">%3</p>"
                       "<a id=\"links\" href=\"/web/links.php\">Legături de probă</a>"
                       "<a href=\"/logout.php\">Ieșire</a>")
            .arg(heading.toHtmlEscaped(), key, id.toHtmlEscaped());
    return page(title, body);
}

// One link for each kind of address a client may have to treat differently: sign-out in several
// spellings, sign-in with and without the marker attribute, another site, other schemes, a
// download and the special pages. The local paths repeat those registered in addWebRoutes, so a
// renamed route must be changed here too.
const char *const kLinksBody = R"(<h1>Legături</h1>
<a id="logout" href="/logout.php">Ieșire</a>
<a id="logout-caps" href="/LOGOUT.PHP">IEȘIRE</a>
<a id="nested-logout" href="/club/logout.php">Ieșire din club</a>
<a id="login" href="/login.php">Autentificare</a>
<a id="login-marked" data-velmora href="/login.php">Autentificare (vizibilă)</a>
<a id="foreign" href="https://example.org/">Alt site</a>
<a id="mail" href="mailto:secretariat@velmora.test">Scrie-ne</a>
<a id="phone" href="tel:+40700000000">Sună-ne</a>
<a id="custom" href="zoommtg://join?confno=1">Aplicație externă</a>
<a id="file" href="file:///etc/passwd">Fișier local</a>
<a id="download" href="/download/raport.pdf">Raport (PDF)</a>
<a id="relogin" href="/web/relogin.php">Pagină care cere autentificare</a>
<a id="camera" href="/web/camera.php">Camera</a>
<a id="dictation" href="/web/dictation.php">Dictare</a>
<a id="blank" href="about:blank">Pagină goală</a>)";

// How a page reaches the application: window.velmora.callHandler(name, argument) returns a
// Promise that resolves with the handler's answer, here {"text": ...} or {"error": ...}.
const char *const kDictationBody = R"(<h1>Dictare</h1>
<select id="lang"><option value="ro-RO">română</option><option value="en-US">English (US)</option></select>
<textarea id="text" rows="4" cols="40"></textarea>
<button id="dictate" type="button">Dictează</button>
<p id="answer"></p>
<script>
window.VelmoraSTT = { onPartial: function (words) { document.getElementById('text').value = words; } };
var listening = false;
document.getElementById('dictate').addEventListener('click', function () {
  if (!window.velmora) { document.getElementById('answer').textContent = 'fără aplicație'; return; }
  var button = document.getElementById('dictate');
  // A second press while listening stops the dictation; the first call then answers.
  if (listening) { window.velmora.callHandler('velmora_stt'); return; }
  listening = true;
  button.textContent = 'Oprește';
  document.getElementById('answer').textContent = 'Ascult…';
  var lang = document.getElementById('lang').value;
  window.velmora.callHandler('velmora_stt', { lang: lang }).then(function (answer) {
    listening = false;
    button.textContent = 'Dictează';
    document.getElementById('answer').textContent = (answer && answer.error) || '';
    if (answer && !answer.error) document.getElementById('text').value = answer.text || '';
  });
});
</script>)";

// What a page, or a frame of another site, can reach of the application: the web channel's
// transport (which it then tries to call "velmora_stt" through, as an attacker would) and
// `window.velmora`. The report goes to the parent page, or into the title of a top page.
const char *const kChannelProbeBody = R"(<h1>Sondă</h1>
<script>
(function () {
  var report = { velmora: typeof window.velmora, transport: false, called: false, parent: 'none' };
  var done = function () {
    if (window.parent !== window) {
      try { window.parent.document.title; report.parent = 'reached'; } catch (e) { report.parent = 'blocked'; }
      window.parent.postMessage(JSON.stringify(report), '*');
    } else {
      document.title = JSON.stringify(report);
    }
  };
  var transport = (typeof qt !== 'undefined' && qt && qt.webChannelTransport) || null;
  if (!transport) { done(); return; }
  report.transport = true;
  transport.onmessage = function (message) {
    var data = JSON.parse(message.data);
    if (data.id === 0) {
      var handlers = data.data && data.data.velmora_handlers;
      var method = handlers && handlers.methods.filter(function (m) { return m[0] === 'call'; })[0];
      if (!method) { done(); return; }
      transport.send(JSON.stringify({ type: 6, object: 'velmora_handlers', method: method[1],
        args: [77, 'velmora_stt', '{"lang":"en-US"}'], id: 1 }));
    } else if (data.id === 1) {
      report.called = true;
      done();
    }
  };
  transport.send(JSON.stringify({ type: 3, id: 0 }));
})();
</script>)";

// Asks for the camera and microphone; the outcome lands in the page's title and in #result.
const char *const kCameraBody = R"(<h1>Camera</h1><p id="result">…</p>
<script>
function done(text) { document.getElementById('result').textContent = text; document.title = text; }
navigator.mediaDevices.getUserMedia({ video: true, audio: true })
  .then(function () { done('granted'); }, function (e) { done('refused:' + e.name); });
</script>)";

} // namespace

// Registers the site's pages, the sign-on API call and the script control on the simulator. Each
// call creates a separate state, so codes and sessions from one call mean nothing to the handlers
// of another.
void addWebRoutes(PlatformSimulator &simulator)
{
    // Shared ownership, because the handlers run long after this function has returned.
    auto state = std::make_shared<WebState>();

    simulator.addApiRoute(
        QStringLiteral("auth/web-session"),
        {{"POST"}, true, [state](const ApiCall &call) { return webSession(*state, call); }});
    simulator.addPage(QStringLiteral("/sso.php"), {{"GET"}, [state](const HttpRequest &request) {
                                                       return signOn(*state, request);
                                                   }});
    // Registers a path for every key webSession accepts, so a new entry in kTargets gets both its
    // sign-on and its page. The entry is captured by value, since the loop variable does not
    // outlive the loop.
    for (const TargetPage &target : kTargets) {
        simulator.addPage(
            QStringLiteral("/web/") + QLatin1String(target.key) + QStringLiteral(".php"),
            sitePage(state,
                     [target](const HttpRequest &request) { return targetPage(target, request); }));
    }
    // Gives the same page for GET and POST and opens no session; signing in to the site happens
    // through "/sso.php" alone.
    simulator.addPage(QStringLiteral("/login.php"),
                      {{"GET", "POST"}, [](const HttpRequest &) {
                           return page(QStringLiteral("Autentificare"),
                                       QStringLiteral("<h1 id=\"login\">Autentificare</h1>"
                                                      "<p>Intră cu e-mailul și parola.</p>"));
                       }});
    // "Max-Age=0" makes the browser drop the cookie at once. The path must equal the one signOn
    // sets, or the browser would treat it as a different cookie and keep the old one.
    simulator.addPage(
        QStringLiteral("/logout.php"),
        {{"GET"}, [](const HttpRequest &) {
             return redirect(QStringLiteral("/login.php"))
                 .withHeader("Set-Cookie",
                             (kCookieName + QStringLiteral("=; Path=/; Max-Age=0")).toLatin1());
         }});
    // Leaves the site's cookie alone: despite its file name, the visitor stays signed in to the
    // site.
    simulator.addPage(QStringLiteral("/club/logout.php"),
                      {{"GET"}, [](const HttpRequest &) {
                           return page(QStringLiteral("Ieșire din club"),
                                       QStringLiteral("<h1>Ai ieșit din club.</h1>"));
                       }});
    simulator.addPage(QStringLiteral("/web/links.php"), sitePage(state, [](const HttpRequest &) {
                          return page(QStringLiteral("Legături"), QString::fromUtf8(kLinksBody));
                      }));
    // Not wrapped in sitePage, because it must send even a signed-in visitor to the sign-in page.
    simulator.addPage(
        QStringLiteral("/web/relogin.php"),
        {{"GET"}, [](const HttpRequest &) { return redirect(QStringLiteral("/login.php")); }});
    simulator.addPage(QStringLiteral("/web/dictation.php"),
                      sitePage(state, [](const HttpRequest &) {
                          return page(QStringLiteral("Dictare"), QString::fromUtf8(kDictationBody));
                      }));
    // Open to everyone, so that another host can embed it in a frame.
    simulator.addPage(QStringLiteral("/web/camera.php"),
                      {{"GET"}, [](const HttpRequest &) {
                           return page(QStringLiteral("Camera"), QString::fromUtf8(kCameraBody));
                       }});
    // A platform page that embeds the camera page of another host, for `frame` in the query.
    simulator.addPage(QStringLiteral("/web/camera-frame.php"),
                      {{"GET"}, [](const HttpRequest &request) {
                           const QString frame =
                               request.queryValue(QStringLiteral("frame")).toHtmlEscaped();
                           // The "allow" attribute passes the camera and microphone permission on
                           // to the frame; without it the browser refuses both to a page of
                           // another origin.
                           return page(QStringLiteral("Camera în cadru"),
                                       QStringLiteral("<h1>Cadru</h1><iframe id=\"frame\" "
                                                      "allow=\"camera; microphone\" src=\"") +
                                           frame + QStringLiteral("/web/camera.php\"></iframe>"));
                       }});
    // Open to everyone: it probes from whichever host it is loaded.
    simulator.addPage(QStringLiteral("/web/channel-probe.php"),
                      {{"GET"}, [](const HttpRequest &) {
                           return page(QStringLiteral("Sondă"),
                                       QString::fromUtf8(kChannelProbeBody));
                       }});
    // A platform page that embeds the probe of another host (`frame` in the query, an origin;
    // none: this host's, in a sandbox of its own, as foreign content shown by the site would be)
    // and keeps the frame's report in window.frameReport.
    simulator.addPage(
        QStringLiteral("/web/probe-frame.php"),
        {{"GET"}, [](const HttpRequest &request) {
             const QString frame = request.queryValue(QStringLiteral("frame")).toHtmlEscaped();
             // "allow-scripts" without "allow-same-origin" lets the probe run but gives it an
             // origin of its own, so it cannot read the parent's document even though both come
             // from this host.
             const QString sandbox =
                 frame.isEmpty() ? QStringLiteral(" sandbox=\"allow-scripts\"") : QString();
             // The listener stands before the frame, so it is in place before the probe can post
             // its report. What it keeps is the JSON text, not a parsed object.
             return page(QStringLiteral("Sondă în cadru"),
                         QStringLiteral("<h1>Cadru</h1><script>window.addEventListener('message', "
                                        "function (e) { window.frameReport = e.data; });</script>"
                                        "<iframe id=\"frame\"") +
                             sandbox + QStringLiteral(" src=\"") + frame +
                             QStringLiteral("/web/channel-probe.php\"></iframe>"));
         }});
    simulator.addPage(QStringLiteral("/web/broken-image.php"),
                      {{"GET"}, [](const HttpRequest &) {
                           // The page itself answers 200; only its images point nowhere useful,
                           // one to a path not registered here and one to port 1 of the visitor's
                           // own machine.
                           return page(QStringLiteral("Imagine lipsă"),
                                       QStringLiteral("<h1>Imagine lipsă</h1>"
                                                      "<img id=\"img\" src=\"/missing.png\">"
                                                      "<img src=\"https://localhost:1/x.png\">"));
                       }});
    simulator.addPage(QStringLiteral("/download/raport.pdf"),
                      {{"GET"}, [](const HttpRequest &) {
                           // "attachment" makes the browser start a download under the given name
                           // instead of showing the file.
                           return HttpResponse::raw(200, "application/pdf",
                                                    "%PDF-1.4\n% raport de proba\n%%EOF\n")
                               .withHeader("Content-Disposition",
                                           "attachment; filename=\"raport.pdf\"");
                       }});
    simulator.addPage(QStringLiteral("/assets/inapp/velmora-app.css"),
                      {{"GET"}, [](const HttpRequest &) {
                           // Both rules depend on a class on the html element, which the page
                           // template does not set, so they change nothing until something adds
                           // it.
                           return HttpResponse::raw(200, "text/css; charset=utf-8",
                                                    "html.velmora-app body{background:#070b33}\n"
                                                    "html.velmora-screen body{margin-top:12px}\n");
                       }});
    // Counts its runs, so a test sees whether the script was added once.
    simulator.addPage(QStringLiteral("/assets/inapp/velmora-app.js"),
                      {{"GET"}, [state](const HttpRequest &) {
                           // The text is put together at each request, so a newly set script
                           // reaches pages that load this file afterwards. The counter goes from
                           // undefined to 1 and then to 2 if the file runs twice in one page. A
                           // syntax error in the added script stops the whole file, the counter
                           // included.
                           return HttpResponse::raw(
                               200, "text/javascript; charset=utf-8",
                               "window.VELMORA_APP_JS_RUNS = (window.VELMORA_APP_JS_RUNS || 0) + "
                               "1;\n" +
                                   state->inAppScript.toUtf8());
                       }});
    // What every platform page then runs as well: a test's way to act inside the real program's
    // pages, where it cannot click.
    addControl(simulator, QStringLiteral("inapp-script"), "POST",
               [state](const HttpRequest &, const QJsonObject &body) {
                   // A missing "script" is not a string either, so it is refused and the earlier
                   // script stays in force.
                   const QJsonValue script = body.value(QStringLiteral("script"));
                   if (!script.isString())
                       return controlError(QStringLiteral("script must be a text"));
                   // Replaces the earlier script instead of adding to it; an empty text removes
                   // it.
                   state->inAppScript = script.toString();
                   return controlOk();
               });
}

} // namespace velmora::sim
