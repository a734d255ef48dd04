#pragma once

#include "screens/web_modules.h"

#include <QObject>

namespace velmora {

// The browser module's entry point, found by the program's loader.
class WebModulesPlugin : public QObject, public WebModulesFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VelmoraWebModulesFactory_iid)
    Q_INTERFACES(velmora::WebModulesFactory)

public:
    std::unique_ptr<WebModules> create(WebModuleServices services) override;
};

} // namespace velmora
