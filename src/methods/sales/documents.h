#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/module.h"

namespace quorvi::methods::sales {

// Pre-sales, DAVs and service orders a terminal lists, loads and marks sold once it has printed
// their fiscal coupon.
void register_documents(module::Module& m);

// A pre-sale loaded in one call for code inside the server (a record has no wire form): its
// header and its items, each as the query of a dataset list of its own. `message` is "Sem dados"
// when the pre-sale has no items, the failure's message when loading failed, else empty.
struct PreSaleLoad {
    std::vector<module::Query> ds;
    std::vector<module::Query> items;
    std::string message;
};
PreSaleLoad load_pre_sale(db::Connection& conn, std::int32_t id);

}  // namespace quorvi::methods::sales
