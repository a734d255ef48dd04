#include "web_modules_loader.h"

#include "core/journey_log.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QPluginLoader>
#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(opengl)
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <private/qopenglcontext_p.h>
#endif

namespace velmora {

namespace {

// The browser engine composes its pages with the window through a GL context that every context
// shares. Asked for before the application object exists, Qt makes it at start, and the first
// frame waits for a GL driver to load (a quarter of a second with a software driver). Made here,
// just before the engine loads, it is the first page that pays.
void shareGraphicsContexts()
{
    // A Qt without OpenGL (mingw-w64's) has no browser engine either: nothing to share.
#if QT_CONFIG(opengl)
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        qWarning() << "browser: no shared GL context; pages are composed without the GPU";
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    // As Qt's own start would have left it; Qt notes that the attribute comes late, which is
    // what this function is for.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
}

} // namespace

const QString WebModulesLoader::kCookiesClearPending = QStringLiteral("web_cookies_clear_pending");

WebModulesLoader::WebModulesLoader(WebModuleServices services, Preferences &preferences,
                                   QString folder)
    : m_services(std::move(services))
    , m_preferences(preferences)
    , m_folder(folder.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(folder))
{}

// The modules go before the process ends; the library itself stays loaded.
WebModulesLoader::~WebModulesLoader() = default;

QString WebModulesLoader::modulePath() const
{
    QPluginLoader loader(QDir(m_folder).filePath(QLatin1String(kModuleName)));
    return loader.fileName().isEmpty() ? QDir(m_folder).filePath(QLatin1String(kModuleName))
                                       : loader.fileName();
}

QCoro::Task<> WebModulesLoader::init()
{
    co_return;
}

WebModules *WebModulesLoader::modules()
{
    if (m_modules)
        return m_modules.get();
    QElapsedTimer clock;
    clock.start();
    shareGraphicsContexts();
    QPluginLoader loader(QDir(m_folder).filePath(QLatin1String(kModuleName)));
    auto *factory = qobject_cast<WebModulesFactory *>(loader.instance());
    m_loadFailed = !factory;
    if (!factory) {
        qWarning().noquote() << "browser: the module cannot be loaded:" << loader.errorString();
        return nullptr;
    }
    m_modules = factory->create(m_services);
    qCInfo(journeyLog).noquote() << "browser module loaded in" << clock.elapsed() << "ms";
    if (m_preferences.boolean(kCookiesClearPending).value_or(false)) {
        m_modules->deleteCookies();
        m_preferences.remove(kCookiesClearPending);
    }
    return m_modules.get();
}

void WebModulesLoader::deleteCookies()
{
    if (m_modules) {
        m_modules->deleteCookies();
        return;
    }
    // Loading the engine only to empty its cookie jar would cost the sign-out a second; the jar
    // is emptied the moment it is opened again.
    m_preferences.setBoolean(kCookiesClearPending, true);
}

} // namespace velmora
