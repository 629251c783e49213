#pragma once

// Whether a column of one type holds every value of another, as the takeover of an older
// database needs to know: a narrower column is widened, a column of another type is left to a
// person.
#include <string_view>

namespace quorvi::schema {

enum class Fit {
    Holds,     // the existing type holds every value of ours (the same or wider)
    Narrower,  // ours is a widening of it: changing to ours loses nothing
    Other,     // another kind of type, or wider in one way and narrower in another
};

// `existing` and `ours` as SHOW CREATE TABLE spells types ("varchar(60)", "int(11) unsigned").
Fit compare_types(std::string_view existing, std::string_view ours);

}  // namespace quorvi::schema
