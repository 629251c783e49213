/*
 * Passes one module through the registration function of each domain, so that a single call
 * publishes them all. A new domain needs its header and its call here.
 */
#include "methods/register_all.h"

#include "methods/access/register.h"
#include "methods/bar/register.h"
#include "methods/cash/register.h"
#include "methods/diagnostics/echo.h"
#include "methods/finance/register.h"
#include "methods/masterdata/register.h"
#include "methods/purchase/register.h"
#include "methods/recharge/register.h"
#include "methods/reports/register.h"
#include "methods/sales/register.h"
#include "methods/school/register.h"
#include "methods/stock/register.h"
#include "methods/sync/feeds.h"
#include "methods/system/register.h"

namespace quorvi::methods {

void register_all(module::Module& m) {
    // The echo method needs just the module's registry, unlike the domains below, which take the
    // whole module. Their functions mostly share the name register_methods, so the namespace
    // selects the domain.
    register_echo(m.registry());
    system::register_methods(m);
    masterdata::register_methods(m);
    stock::register_methods(m);
    purchase::register_methods(m);
    sales::register_methods(m);
    finance::register_methods(m);
    cash::register_methods(m);
    access::register_methods(m);
    sync::register_feeds(m);
    school::register_methods(m);
    recharge::register_methods(m);
    bar::register_methods(m);
    reports::register_methods(m);
}

}  // namespace quorvi::methods
