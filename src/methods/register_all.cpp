#include "register_all.h"

#include "access/register.h"
#include "bar/register.h"
#include "cash/register.h"
#include "diagnostics/echo.h"
#include "finance/register.h"
#include "masterdata/register.h"
#include "purchase/register.h"
#include "recharge/register.h"
#include "reports/register.h"
#include "sales/register.h"
#include "school/register.h"
#include "stock/register.h"
#include "sync/feeds.h"
#include "system/register.h"

namespace quorvi::methods {

void register_all(module::Module& m) {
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
