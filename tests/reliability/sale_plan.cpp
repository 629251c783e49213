/*
 * Derives the sales of a load run from the tag, terminal and sale number, without clock, random
 * source or stored state. Because the same inputs give the same plan, a checker can rebuild what a
 * terminal sent instead of logging it. plan_sale picks the items and payments, and sale_lists
 * turns that plan into the three lists to send, using the tag again for the lot.
 */
#include "sale_plan.h"

#include <cstdio>
#include <stdexcept>

#include "sale_lists.h"

namespace quorvi::reliability {

void check_tag(const std::string& tag) {
    if (tag.empty() || tag.size() > 20)
        throw std::invalid_argument("the tag must have 1 to 20 characters");
    for (const char c : tag) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) throw std::invalid_argument("the tag may hold letters, digits, '_' and '-' only");
    }
}

std::string key_prefix(const std::string& tag) {
    return "LOAD-" + tag + "-";
}

std::string terminal_key(const std::string& tag, int terminal) {
    return key_prefix(tag) + std::to_string(terminal);
}

namespace {

// FNV-1a: runs with different tags use different products and lots unless their hashes
// collide, which prepare detects by the product's description.
std::uint32_t tag_hash(const std::string& tag) {
    std::uint32_t h = 2166136261u;
    for (const char c : tag) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

}  // namespace

int first_product(const std::string& tag) {
    // A hash remainder of 42 gives 800000420. The factor 10 leaves room for the kProducts = 8
    // consecutive codes before the next tag's block, and the highest code, 809999997, fits an int.
    return 800000000 + static_cast<int>(tag_hash(tag) % 1000000u) * 10;
}

std::string lot_of(const std::string& tag) {
    // Lot columns hold 15 characters, fewer than a tag may have.
    char text[16];
    // "L" and eight hex digits make 9 characters, within both the buffer and the column.
    std::snprintf(text, sizeof text, "L%08X", tag_hash(tag));
    return text;
}

PlannedSale plan_sale(const std::string& tag, int terminal, std::int64_t number) {
    static const char* const kQuantities[] = {"1.25", "2", "0.5", "3"};
    PlannedSale s;
    s.chave = terminal_key(tag, terminal);
    s.number = number;
    const int base = first_product(tag);
    // Even sales have three items; odd ones have four, and the fourth is the one that can be
    // cancelled.
    const int count = number % 2 == 0 ? 3 : 4;
    for (int i = 0; i < count; ++i) {
        // Terminal 2, sale 5: the offsets are 7, 0, 1 and 2, item 2 is controlled, and item 4 is
        // cancelled because 5 % 4 is 1. With at most four items over eight products, no product
        // repeats within a sale.
        s.items.push_back({.seq = i + 1,
                           .product = base + static_cast<int>((terminal + number + i) % kProducts),
                           .quantity = kQuantities[i],
                           .cancelled = i == 3 && number % 4 == 1,
                           .controlled = i == 1});
    }
    s.payments = {{1, "DN", "50"}, {2, "CH", "80"}};
    return s;
}

SaleLists sale_lists(const std::string& tag, const PlannedSale& sale) {
    using test::SalePart;
    std::vector<test::Cells> items;
    for (const auto& it : sale.items) {
        auto row = test::item_row(sale.chave, sale.number, it.seq, it.product, it.quantity, kStore,
                                  kLocation);
        if (it.cancelled) row["CANCELADO"] = "S";
        if (it.controlled) {
            row["CONTRO"] = "S";
            row["LOTE"] = lot_of(tag);
        }
        items.push_back(std::move(row));
    }
    std::vector<test::Cells> payments;
    for (const auto& p : sale.payments)
        payments.push_back(
            test::payment_row(sale.chave, sale.number, p.seq, p.form, p.value, kStore, kCustomer));
    return {test::sale_list(SalePart::Header,
                            {test::header_row(sale.chave, sale.number, kStore, kCustomer)}),
            test::sale_list(SalePart::Item, items), test::sale_list(SalePart::Payment, payments)};
}

}  // namespace quorvi::reliability
