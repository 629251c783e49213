#pragma once

// The sales a load run records, derived from its tag, terminal and sale number alone, so that
// the ledger check can tell what each acknowledged sale must have stored.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvi::reliability {

constexpr int kStore = 1;
constexpr int kLocation = 1;
constexpr int kCustomer = 7;
constexpr int kProducts = 8;
// The balance every product and lot of a run starts with.
constexpr double kStartBalance = 100000.0;

struct PlannedItem {
    int seq = 0;
    int product = 0;
    std::string quantity;
    bool cancelled = false;
    bool controlled = false;
};

struct PlannedPayment {
    int seq = 0;
    std::string form;  // "DN" settled at once, "CH" settled later
    std::string value;
};

struct PlannedSale {
    std::string chave;
    std::int64_t number = 0;
    std::vector<PlannedItem> items;
    std::vector<PlannedPayment> payments;
};

// Letters, digits, '_' and '-', at most 20 characters; throws std::invalid_argument otherwise.
void check_tag(const std::string& tag);

// The terminal key of terminal `terminal` in the run tagged `tag`.
std::string terminal_key(const std::string& tag, int terminal);
// What every terminal key of the run starts with.
std::string key_prefix(const std::string& tag);

// The product codes of the run: kProducts consecutive codes that depend on the tag only.
int first_product(const std::string& tag);
// The lot of the controlled items of the run.
std::string lot_of(const std::string& tag);

PlannedSale plan_sale(const std::string& tag, int terminal, std::int64_t number);

// The three dataset lists a terminal sends for the sale, in order: header, items, payments.
struct SaleLists {
    std::string header, items, payments;
};
SaleLists sale_lists(const std::string& tag, const PlannedSale& sale);

}  // namespace quorvi::reliability
