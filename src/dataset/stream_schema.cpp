/*
 * Holds the names, value types and nesting rules of the stream's object classes and turns them
 * into one index, so that a name is compared as text once and then found by number. schema()
 * builds it on the first call: declare_classes() fills each class's properties and children, then
 * index_names() numbers the distinct lower-case names and maps those ids to classes and to
 * positions in the property lists. The second step reads what the first one fills, so their order
 * is fixed. Lookups start at Schema::id_of(), whose result indexes the arrays.
 */
#include "dataset/stream_schema.h"

#include <initializer_list>
#include <span>

#include "text/ascii.h"

namespace quorvi::dataset::stream_schema {
namespace {

using C = ObjectClass;
using P = Property;
using enum ValueType;

// Comes from the same list macro as the Property enum, so the entry at a property's numeric value
// is its spelling: Name is 0, CaseSensitive is 1. Count has no entry and must not reach
// property_name(); class_names below works alike.
constexpr std::string_view property_names[] = {
#define X(name) #name,
    QUORVI_STREAM_PROPERTIES(X)
#undef X
};

constexpr std::string_view class_names[] = {
#define X(name) #name,
    QUORVI_STREAM_CLASSES(X)
#undef X
};

// The properties of each class, in groups that several classes share.
// clang-format off
constexpr PropertySpec storage_options[] = {  // of the manager and of a table
    {P::CaseSensitive,      Bool},
    {P::EnforceConstraints, Bool},
    {P::Locale,             LongWord},
    {P::Round2Scale,        Bool},
    {P::CheckPrecision,     Bool},
    {P::StrsTrim2Len,       Bool},
    {P::CheckNotNull,       Bool},
    {P::CheckReadOnly,      Bool},
};
// declare() joins a class's groups in the order given, and the index holds positions in the joined
// list: CaseSensitive, the first of storage_options, is entry 2 of the manager but entry 7 of a
// table.
constexpr PropertySpec manager_properties[] = {
    {P::Name,            String},
    {P::UpdatesRegistry, Bool},
};
constexpr PropertySpec table_properties[] = {
    {P::Name,            String},
    {P::SourceName,      String},
    {P::SourceID,        Int},
    {P::TabID,           Int},
    {P::MinimumCapacity, Int},
    {P::Nested,          Bool},
    {P::InlineDataSize,  Int},
};
// A column list has an InlineDataSize of its own, apart from the one a table may carry.
// StreamWriter writes this one.
constexpr PropertySpec inline_data_size[] = {
    {P::InlineDataSize, Int},
};
constexpr PropertySpec column_properties[] = {
    {P::Name,              String},
    {P::SourceName,        String},
    {P::SourceID,          Int},
    {P::DataType,          Enum},
    {P::Precision,         Int},
    {P::Scale,             Int},
    {P::Size,              Int},
    {P::AutoIncrement,     Bool},
    {P::AutoIncrementSeed, Int},
    {P::AutoIncrementStep, Int},
    {P::Caption,           String},
    {P::Expression,        String},
};
// ROWID here and RowID in row_properties fold to the same lower-case name and so share one id. The
// class decides which is meant, so the two must not stand in one class's lists.
constexpr PropertySpec column_attributes[] = {
    {P::Searchable, Bool},
    {P::AllowNull,  Bool},
    {P::FixedLen,   Bool},
    {P::BlobData,   Bool},
    {P::ReadOnly,   Bool},
    {P::AutoInc,    Bool},
    {P::ROWID,      Bool},
    {P::Default,    Bool},
    {P::RowVersion, Bool},
    {P::Internal,   Bool},
    {P::Calculated, Bool},
    {P::Volatile,   Bool},
    {P::Unnamed,    Bool},
    {P::Virtual,    Bool},
    {P::Base,       Bool},
    {P::Expr,       Bool},
};
constexpr PropertySpec column_update_options[] = {
    {P::OAllowNull,       Bool},
    {P::OUnique,          Bool},
    {P::OReadOnly,        Bool},
    {P::OInUpdate,        Bool},
    {P::OInWhere,         Bool},
    {P::OInKey,           Bool},
    {P::OAfterInsChanged, Bool},
    {P::OAfterUpdChanged, Bool},
};
constexpr PropertySpec column_source[] = {
    {P::OriginTabName,      String},
    {P::OriginColName,      String},
    {P::SourceDataType,     Enum},
    {P::SourcePrecision,    Int},
    {P::SourceScale,        Int},
    {P::SourceSize,         Int},
    {P::SourceDataTypeName, String},
    {P::SourceDirectory,    String},
    {P::SourceGenerator,    String},
};
constexpr PropertySpec enforce[] = {
    {P::Enforce, Bool},
};
constexpr PropertySpec constraint_properties[] = {  // of every kind of constraint
    {P::Name,      String},
    {P::Enforce,   Bool},
    {P::Rely,      Bool},
    {P::CheckTime, Enum},
    {P::Message,   String},
};
constexpr PropertySpec column_names[] = {
    {P::ColumnNames, String},
};
constexpr PropertySpec sort_flags[] = {
    {P::NoCase,       Bool},
    {P::NullFirst,    Bool},
    {P::DescNullLast, Bool},
    {P::Descending,   Bool},
    {P::Unique,       Bool},
    {P::Primary,      Bool},
    {P::NoSymbols,    Bool},
};
constexpr PropertySpec foreign_key_properties[] = {
    {P::ColumnNames,        String},
    {P::RelatedColumnNames, String},
    {P::RelatedTableName,   String},
    {P::DeleteRule,         Enum},
    {P::InsertRule,         Enum},
    {P::UpdateRule,         Enum},
    {P::AcceptRejectRule,   Enum},
    {P::FieldValueRequired, Bool},
    {P::ParentMessage,      String},
};
constexpr PropertySpec expression[] = {
    {P::Expression, String},
};
constexpr PropertySpec view_properties[] = {
    {P::Name,       String},
    {P::Active,     Bool},
    {P::SourceView, String},
};
constexpr PropertySpec active[] = {  // of every view mechanism
    {P::Active, Bool},
};
constexpr PropertySpec sort_properties[] = {
    {P::Expression,             String},
    {P::Columns,                String},
    {P::DescendingColumns,      String},
    {P::CaseInsensitiveColumns, String},
};
// Names are matched letter for letter once their case is folded, so a spelling such as
// ImportingCurent has to stay exactly as the stream has it.
constexpr PropertySpec row_states[] = {
    {P::Initializing,      Bool},
    {P::Detached,          Bool},
    {P::Inserted,          Bool},
    {P::Deleted,           Bool},
    {P::Modified,          Bool},
    {P::Unchanged,         Bool},
    {P::Editing,           Bool},
    {P::Calculating,       Bool},
    {P::Checking,          Bool},
    {P::Destroying,        Bool},
    {P::ForceWrite,        Bool},
    {P::ImportingCurent,   Bool},
    {P::ImportingOriginal, Bool},
    {P::ImportingProposed, Bool},
};
constexpr PropertySpec range_properties[] = {
    {P::BottomExclusive,   Bool},
    {P::TopExclusive,      Bool},
    {P::BottomColumnCount, Int},
    {P::TopColumnCount,    Int},
};
constexpr PropertySpec filter_properties[] = {
    {P::Expression, String},
    {P::NoCase,     Bool},
    {P::Partial,    Bool},
};
constexpr PropertySpec aggregate_properties[] = {
    {P::Name,          String},
    {P::Active,        Bool},
    {P::Expression,    String},
    {P::GroupingLevel, Int},
};
constexpr PropertySpec row_properties[] = {
    {P::RowID,         LongWord},
    {P::RowState,      Enum},
    {P::RowPriorState, Enum},
};
constexpr PropertySpec relation_properties[] = {
    {P::Name,                String},
    {P::ChildTable,          String},
    {P::ChildKeyConstraint,  String},
    {P::ChildColumnNames,    String},
    {P::Nested,              Bool},
    {P::ParentTable,         String},
    {P::ParentKeyConstraint, String},
    {P::ParentColumnNames,   String},
};
constexpr PropertySpec journal_properties[] = {
    {P::SavePoint, LongWord},
};
// A change names its row by RowID, so the type is the unsigned one of row_properties, while TabID
// is signed here as in a table.
constexpr PropertySpec change_properties[] = {
    {P::TabID,        Int},
    {P::RowID,        LongWord},
    {P::ChangeNumber, LongWord},
};
// clang-format on

using Groups = std::initializer_list<std::span<const PropertySpec>>;

// What each class holds: its property groups and the classes of its children. Classes not
// named here (a row's versions, Exception) are read by hand or refused.
void declare_classes(std::array<ClassSpec, class_count>& classes) {
    // Appends the groups to the class's properties but replaces its children, so a class is
    // declared once; a second call would list its properties twice.
    auto declare = [&](C c, Groups groups, std::vector<C> children) {
        ClassSpec& cls = classes[static_cast<std::size_t>(c)];
        for (const auto& g : groups) cls.props.insert(cls.props.end(), g.begin(), g.end());
        cls.children = std::move(children);
    };
    const std::vector<C> none;
    declare(C::Manager, {manager_properties, storage_options},
            {C::TableList, C::RelationList, C::UpdatesJournal});
    declare(C::TableList, {}, {C::Table});
    declare(C::Table, {table_properties, storage_options},
            {C::ColumnList, C::ConstraintList, C::ViewList, C::RowList, C::TableRowList,
             C::UpdatesJournal});
    declare(C::ColumnList, {inline_data_size}, {C::Column});
    declare(C::Column, {column_properties, column_attributes, column_update_options, column_source},
            none);
    declare(C::ConstraintList, {enforce},
            {C::UniqueConstraint, C::ForeignKeyConstraint, C::CheckConstraint});
    declare(C::UniqueConstraint, {constraint_properties, column_names, sort_flags}, none);
    declare(C::ForeignKeyConstraint, {constraint_properties, foreign_key_properties}, none);
    declare(C::CheckConstraint, {constraint_properties, expression}, none);
    declare(C::ViewList, {}, {C::View});
    declare(C::View, {view_properties}, {C::ViewMechList, C::AggregateList});
    declare(C::ViewMechList, {},
            {C::MechSort, C::MechRowState, C::MechRange, C::MechFilter, C::MechError,
             C::MechDetails, C::MechChilds, C::MechMaster, C::MechParent});
    declare(C::MechSort, {active, sort_properties, sort_flags}, none);
    declare(C::MechRowState, {active, row_states}, none);
    declare(C::MechRange, {active, range_properties}, none);
    declare(C::MechFilter, {active, filter_properties}, none);
    for (C m : {C::MechError, C::MechDetails, C::MechChilds, C::MechMaster, C::MechParent}) {
        declare(m, {active}, none);
    }
    declare(C::AggregateList, {}, {C::Aggregate});
    declare(C::Aggregate, {aggregate_properties}, none);
    declare(C::RowList, {}, {C::Row});
    declare(C::TableRowList, {}, {C::Row});
    // These four children have no declaration of their own, so their ClassSpec stays empty. This
    // entry only says that they may stand in a row.
    declare(C::Row, {row_properties}, {C::Exception, C::Original, C::Current, C::Proposed});
    declare(C::RelationList, {}, {C::Relation});
    declare(C::Relation, {relation_properties}, none);
    // A Change may stand directly in the journal or inside Changes; StreamWriter uses the second
    // form.
    declare(C::UpdatesJournal, {journal_properties}, {C::Changes, C::Change});
    declare(C::Changes, {}, {C::Change});
    declare(C::Change, {change_properties}, none);
}

// Gives every class and property name an id, and maps ids to classes and to each class's
// properties.
void index_names(Schema& s) {
    // Returns a name's id, giving out the next free one at first sight. The new entry goes in with
    // a 0 and is counted by size() at once, so the first name gets 0 and the second 1. A name
    // already present keeps its id.
    auto add = [&](std::string_view name) {
        const auto [it, added] = s.name_ids.emplace(quorvi::text::lower_ascii(name), 0);
        if (added) it->second = static_cast<std::uint16_t>(s.name_ids.size() - 1);
        return it->second;
    };
    // Both loops must run before the arrays are sized: all names are then known, and the add()
    // calls further down only look ids up instead of growing the map past the arrays' ends. Class
    // names come first and no two are alike, so their ids equal their ObjectClass values.
    for (std::string_view n : class_names) add(n);
    for (std::string_view n : property_names) add(n);
    s.class_of_name.assign(s.name_ids.size(), -1);
    for (std::size_t c = 0; c < class_count; ++c) {
        s.class_of_name[add(class_names[c])] = static_cast<int>(c);
    }
    for (std::size_t c = 0; c < class_count; ++c) {
        // Each class gets an array as long as the name list, so any known id can index it, and -1
        // means that the class lacks the property. For "rowid", Column finds ROWID, Row and Change
        // find RowID, and Table finds -1.
        s.prop_of_name[c].assign(s.name_ids.size(), -1);
        const auto& props = s.classes[c].props;
        for (std::size_t k = 0; k < props.size(); ++k) {
            s.prop_of_name[c][add(property_name(props[k].key))] = static_cast<int>(k);
        }
    }
}

}  // namespace

std::string_view property_name(Property p) {
    return property_names[static_cast<std::size_t>(p)];
}

std::string_view class_name(ObjectClass c) {
    return class_names[static_cast<std::size_t>(c)];
}

// Folds ASCII case first, so "ROWID" and "rowid" give the same id. A name outside the vocabulary
// gives unknown_name, which lies far beyond the arrays' ends and has to be checked before it is
// used as an index.
std::uint16_t Schema::id_of(std::string_view name) const {
    const auto it = name_ids.find(quorvi::text::lower_ascii(name));
    return it == name_ids.end() ? unknown_name : it->second;
}

const Schema& schema() {
    // The language runs this initializer once even if several threads arrive together; the others
    // wait until it is done.
    static const Schema s = [] {
        Schema built;
        declare_classes(built.classes);
        index_names(built);
        return built;
    }();
    return s;
}

}  // namespace quorvi::dataset::stream_schema
