#pragma once

#include "dataset/dataset.h"
#include "dataset/stream_writer.h"
#include "module/db/column.h"
#include "module/db/cursor.h"
#include "module/db/value.h"
#include "module/mysql_columns.h"
#include "transport/values.h"

namespace quorvi::module {

// The bridge between database values and dataset values, both ways, in one place.

MysqlField mysql_field(const db::Column& c);

// Writes cell i of a result row into the dataset stream as its column expects it.
void write_cell(dataset::StreamWriter& w, const dataset::Column& column, const db::Row& row,
                std::size_t i);

// A received cell as a database value (before its binding type is applied).
db::Value to_db_value(const dataset::Value& v);

// Argument values as statement parameters: Currency as an exact decimal; a TDateTime argument
// whole, or its day alone.
db::Decimal to_decimal(transport::Currency c);
db::DateTime to_db_date_time(const transport::DateTime& t);
db::Date to_db_date(const transport::DateTime& t);

}  // namespace quorvi::module
