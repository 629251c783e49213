/*
 * Reads JSON text into InputTables, accepting four shapes: a dataset object, a list of them, an
 * array of arrays whose first is the header, and an array of objects. The shape is chosen from the
 * document itself or its first element, and a function for that shape then checks the rest. They
 * share add_column for the columns and cell_of for the values. Problems with the input come out as
 * InputError naming the source.
 */
#include <set>

#include <nlohmann/json.hpp>

#include "client/errors.h"
#include "client/input_table.h"

namespace quorvi::client {
namespace {

using Json = nlohmann::ordered_json;

// The caller must have pushed the number of this row to t.row_numbers already, or the error text
// would lack the row.
InputCell cell_of(const Json& v, const InputTable& t, std::size_t row, std::size_t column) {
    switch (v.type()) {
        case Json::value_t::null:
            return {InputCell::Kind::Null, {}};
        case Json::value_t::string:
            return {InputCell::Kind::String, v.get<std::string>()};
        case Json::value_t::boolean:
            return {InputCell::Kind::Bool, v.get<bool>() ? "true" : "false"};
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Prints the parsed value, not the characters of the file: 1.50 becomes "1.5" and 1e2
            // becomes "100.0".
            return {InputCell::Kind::Number, v.dump()};
        default:
            throw InputError(t.where(row, column) + ": a JSON " + v.type_name() +
                             " cannot be a cell");
    }
}

// Both overloads end here. The set seen has to belong to the same table, as it is what detects a
// repeated name.
void add_column(InputTable& t, std::set<std::string>& seen, std::string name,
                std::optional<ColumnType> declared) {
    if (name.empty()) {
        throw InputError(t.source + ": column " + std::to_string(t.columns.size() + 1) +
                         " has no name");
    }
    if (!seen.insert(name).second) {
        throw InputError(t.source + ": column " + name + " appears twice");
    }
    t.columns.push_back({std::move(name), declared});
}

// Takes a header as a text, "PRECO:Currency", or as an object, {"name":"PRECO","type":"Currency"}.
// Only the text form is split at the colon; a name given in an object is used as it stands.
void add_column(InputTable& t, std::set<std::string>& seen, const Json& header) {
    if (header.is_string()) {
        std::optional<ColumnType> declared;
        std::string name;
        try {
            std::tie(name, declared) = parse_column_header(header.get<std::string>());
        } catch (const InputError& e) {
            throw InputError(t.source + ": " + e.what());
        }
        add_column(t, seen, std::move(name), declared);
        return;
    }
    // contains() must come first, because operator[] on a const object requires the member to
    // exist.
    if (header.is_object() && header.contains("name") && header["name"].is_string()) {
        std::optional<ColumnType> declared;
        if (header.contains("type")) {
            if (!header["type"].is_string()) {
                throw InputError(t.source + ": the type of a column must be a text");
            }
            try {
                declared = parse_column_type(header["type"].get<std::string>());
            } catch (const InputError& e) {
                throw InputError(t.source + ": " + e.what());
            }
        }
        add_column(t, seen, header["name"].get<std::string>(), declared);
        return;
    }
    throw InputError(t.source + ": a column is named by a text or by an object with a \"name\"");
}

void add_array_row(InputTable& t, const Json& row, std::size_t number) {
    // The index of the row about to be added, which is also where its number lands in row_numbers.
    const std::size_t k = t.rows.size();
    // Pushed ahead of the checks so that where() can name this row in their messages.
    t.row_numbers.push_back(number);
    if (!row.is_array()) throw InputError(t.where(k, SIZE_MAX) + " is not an array of cells");
    // Ensures one cell per column, which code indexing a row by column depends on.
    if (row.size() != t.columns.size()) {
        throw InputError(t.where(k, SIZE_MAX) + " has " + std::to_string(row.size()) +
                         " cells where there are " + std::to_string(t.columns.size()) + " columns");
    }
    std::vector<InputCell> cells;
    cells.reserve(row.size());
    for (std::size_t c = 0; c < row.size(); ++c) cells.push_back(cell_of(row[c], t, k, c));
    t.rows.push_back(std::move(cells));
}

InputTable start_table(std::string name, const std::string& source) {
    InputTable t;
    t.name = std::move(name);
    t.source = source;
    t.row_label = "row";
    return t;
}

// [["ID","NOME"],[1,"a"],...]
InputTable header_row_table(const Json& doc, std::string name, const std::string& source) {
    InputTable t = start_table(std::move(name), source);
    std::set<std::string> seen;
    for (const Json& h : doc[0]) add_column(t, seen, h);
    // The header is not counted: doc[1] is the first data row and is called row 1.
    for (std::size_t r = 1; r < doc.size(); ++r) add_array_row(t, doc[r], r);
    return t;
}

// [{"ID":1,"NOME":"a"},...]: the columns are every member name, in the order first seen.
InputTable object_rows_table(const Json& doc, std::string name, const std::string& source) {
    InputTable t = start_table(std::move(name), source);
    std::set<std::string> seen;
    // The member names as the file writes them, parallel to t.columns. They are kept because the
    // columns are renamed below while the cells must still be looked up by the original key.
    std::vector<std::string> names;
    for (const Json& row : doc) {
        // Checked for all rows in this first pass, so the second can call find() on each without
        // testing again.
        if (!row.is_object()) {
            throw InputError(source + ": every row of an array of objects must be an object");
        }
        for (const auto& [key, value] : row.items()) {
            // Later objects normally repeat known names, so these are passed over here; add_column
            // would reject them as duplicates.
            if (seen.count(key) == 0) {
                add_column(t, seen, key, std::nullopt);
                names.push_back(key);
            }
        }
    }
    // Declared types in member names ("PRECO:Currency") apply to the column.
    std::set<std::string> plain_names;
    for (auto& c : t.columns) {
        try {
            auto [plain, declared] = parse_column_header(c.name);
            c.name = std::move(plain);
            c.declared = declared;
        } catch (const InputError& e) {
            throw InputError(source + ": " + e.what());
        }
        // Names that differed as keys can meet once their types are gone: "ID" and "ID:Int32" both
        // become ID.
        if (c.name.empty() || !plain_names.insert(c.name).second) {
            throw InputError(source + ": column '" + c.name + "' is empty or appears twice");
        }
    }
    for (std::size_t r = 0; r < doc.size(); ++r) {
        const std::size_t k = t.rows.size();
        // There is no header element in this shape, so doc[0] is row 1.
        t.row_numbers.push_back(r + 1);
        std::vector<InputCell> cells;
        cells.reserve(names.size());
        for (std::size_t c = 0; c < names.size(); ++c) {
            const auto it = doc[r].find(names[c]);
            // An object that lacks a member gets a null in that column.
            cells.push_back(it == doc[r].end() ? InputCell{} : cell_of(*it, t, k, c));
        }
        t.rows.push_back(std::move(cells));
    }
    return t;
}

// {"name":"Q","columns":[...],"rows":[[...],...]}, as --format json prints a dataset.
InputTable dataset_object_table(const Json& d, std::string name, const std::string& source) {
    // The dataset's own name replaces the default passed in.
    if (d.contains("name")) {
        if (!d["name"].is_string()) throw InputError(source + ": a dataset's name must be a text");
        name = d["name"].get<std::string>();
    }
    InputTable t = start_table(std::move(name), source);
    if (!d.contains("columns") || !d["columns"].is_array()) {
        throw InputError(source + ": a dataset needs an array of \"columns\"");
    }
    std::set<std::string> seen;
    for (const Json& h : d["columns"]) add_column(t, seen, h);
    // Rows may be left out, which gives a table with columns and no data.
    if (d.contains("rows")) {
        if (!d["rows"].is_array()) throw InputError(source + ": \"rows\" must be an array");
        std::size_t n = 0;
        for (const Json& row : d["rows"]) add_array_row(t, row, ++n);
    }
    return t;
}

// The "columns" member alone decides, so an array whose first object has a member of that name is
// read as a list of datasets, not as rows.
bool is_dataset_object(const Json& v) {
    return v.is_object() && v.contains("columns");
}

}  // namespace

std::vector<InputTable> read_json_tables(std::string_view text, std::string name,
                                         std::string source) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw InputError(source + " is not valid JSON: " + e.what());
    }
    std::vector<InputTable> tables;
    // The order of these tests matters: a dataset is also an object, so both dataset shapes are
    // tried before plain object rows. An empty array matches none of them and is rejected.
    if (is_dataset_object(doc)) {
        tables.push_back(dataset_object_table(doc, std::move(name), source));
    } else if (doc.is_array() && !doc.empty() && is_dataset_object(doc[0])) {
        for (const Json& d : doc) {
            if (!is_dataset_object(d)) {
                throw InputError(source +
                                 ": every element of a list of datasets needs "
                                 "\"columns\"");
            }
            // The name is copied, not moved, because every dataset in the list without its own
            // name falls back on it.
            tables.push_back(dataset_object_table(d, name, source));
        }
    } else if (doc.is_array() && !doc.empty() && doc[0].is_array()) {
        tables.push_back(header_row_table(doc, std::move(name), source));
    } else if (doc.is_array() && !doc.empty() && doc[0].is_object()) {
        tables.push_back(object_rows_table(doc, std::move(name), source));
    } else {
        throw InputError(source +
                         ": expected an array of rows whose first is the header, an array of "
                         "objects, or datasets with \"columns\" and \"rows\"");
    }
    return tables;
}

}  // namespace quorvi::client
