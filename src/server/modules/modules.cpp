/*
 * Hands one registry to the registration function of each module declared in modules.h, one after
 * another, so it ends up holding all their methods and providers.
 */
#include "modules.h"

#include "registry.h"

namespace vl::server {

void registerAllModules(Registry &registry)
{
    registerTransactionModule(registry);
    registerLoginModule(registry);
    registerCatalogueModule(registry);
    registerOperationsModule(registry);
    registerArchiveModule(registry);
    registerOrdersModule(registry);
    registerReportsModule(registry);
    // Append new subject modules here.
}

} // namespace vl::server
