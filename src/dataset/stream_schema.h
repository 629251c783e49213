#pragma once

// The vocabulary of the binary storage stream, as the reader knows it: the names of its object
// classes and properties, the type of each property's value, and which properties and child
// objects each class holds. A stream names them in its dictionary, in any letter case.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvi::dataset::stream_schema {

// Every property name, as the stream spells it. The column attributes (Searchable to Expr),
// the update options (OAllowNull to OAfterUpdChanged) and the row states (Initializing to
// ImportingProposed) stand in the order of the sets they are read into. ROWID is the column
// attribute; RowID is a row's number.
// clang-format off
#define QUORVI_STREAM_PROPERTIES(X) \
    X(Name)                         \
    X(CaseSensitive)                \
    X(EnforceConstraints)           \
    X(Locale)                       \
    X(UpdatesRegistry)              \
    X(Round2Scale)                  \
    X(CheckPrecision)               \
    X(StrsTrim2Len)                 \
    X(CheckNotNull)                 \
    X(CheckReadOnly)                \
    X(SourceName)                   \
    X(SourceID)                     \
    X(TabID)                        \
    X(MinimumCapacity)              \
    X(Nested)                       \
    X(InlineDataSize)               \
    X(DataType)                     \
    X(Precision)                    \
    X(Scale)                        \
    X(Size)                         \
    X(Searchable)                   \
    X(AllowNull)                    \
    X(FixedLen)                     \
    X(BlobData)                     \
    X(ReadOnly)                     \
    X(AutoInc)                      \
    X(ROWID)                        \
    X(Default)                      \
    X(RowVersion)                   \
    X(Internal)                     \
    X(Calculated)                   \
    X(Volatile)                     \
    X(Unnamed)                      \
    X(Virtual)                      \
    X(Base)                         \
    X(Expr)                         \
    X(AutoIncrement)                \
    X(AutoIncrementSeed)            \
    X(AutoIncrementStep)            \
    X(Caption)                      \
    X(Expression)                   \
    X(OAllowNull)                   \
    X(OUnique)                      \
    X(OReadOnly)                    \
    X(OInUpdate)                    \
    X(OInWhere)                     \
    X(OInKey)                       \
    X(OAfterInsChanged)             \
    X(OAfterUpdChanged)             \
    X(OriginTabName)                \
    X(OriginColName)                \
    X(SourceDataType)               \
    X(SourcePrecision)              \
    X(SourceScale)                  \
    X(SourceSize)                   \
    X(SourceDataTypeName)           \
    X(SourceDirectory)              \
    X(SourceGenerator)              \
    X(Enforce)                      \
    X(Rely)                         \
    X(CheckTime)                    \
    X(Message)                      \
    X(ColumnNames)                  \
    X(NoCase)                       \
    X(NullFirst)                    \
    X(DescNullLast)                 \
    X(Descending)                   \
    X(Unique)                       \
    X(Primary)                      \
    X(NoSymbols)                    \
    X(RelatedColumnNames)           \
    X(RelatedTableName)             \
    X(DeleteRule)                   \
    X(InsertRule)                   \
    X(UpdateRule)                   \
    X(AcceptRejectRule)             \
    X(FieldValueRequired)           \
    X(ParentMessage)                \
    X(Active)                       \
    X(SourceView)                   \
    X(Columns)                      \
    X(DescendingColumns)            \
    X(CaseInsensitiveColumns)       \
    X(Initializing)                 \
    X(Detached)                     \
    X(Inserted)                     \
    X(Deleted)                      \
    X(Modified)                     \
    X(Unchanged)                    \
    X(Editing)                      \
    X(Calculating)                  \
    X(Checking)                     \
    X(Destroying)                   \
    X(ForceWrite)                   \
    X(ImportingCurent)              \
    X(ImportingOriginal)            \
    X(ImportingProposed)            \
    X(BottomExclusive)              \
    X(TopExclusive)                 \
    X(BottomColumnCount)            \
    X(TopColumnCount)               \
    X(Partial)                      \
    X(GroupingLevel)                \
    X(RowID)                        \
    X(RowState)                     \
    X(RowPriorState)                \
    X(ChildTable)                   \
    X(ChildKeyConstraint)           \
    X(ChildColumnNames)             \
    X(ParentTable)                  \
    X(ParentKeyConstraint)          \
    X(ParentColumnNames)            \
    X(SavePoint)                    \
    X(ChangeNumber)

// Every object class, as the stream spells it.
#define QUORVI_STREAM_CLASSES(X) \
    X(Manager)                   \
    X(TableList)                 \
    X(Table)                     \
    X(ColumnList)                \
    X(Column)                    \
    X(ConstraintList)            \
    X(UniqueConstraint)          \
    X(ForeignKeyConstraint)      \
    X(CheckConstraint)           \
    X(ViewList)                  \
    X(View)                      \
    X(ViewMechList)              \
    X(MechSort)                  \
    X(MechRowState)              \
    X(MechRange)                 \
    X(MechFilter)                \
    X(MechError)                 \
    X(MechDetails)               \
    X(MechChilds)                \
    X(MechMaster)                \
    X(MechParent)                \
    X(AggregateList)             \
    X(Aggregate)                 \
    X(RowList)                   \
    X(TableRowList)              \
    X(Row)                       \
    X(Exception)                 \
    X(Original)                  \
    X(Current)                   \
    X(Proposed)                  \
    X(RelationList)              \
    X(Relation)                  \
    X(UpdatesJournal)            \
    X(Changes)                   \
    X(Change)

enum class Property : std::uint8_t {
#define X(name) name,
    QUORVI_STREAM_PROPERTIES(X)
#undef X
    Count
};

enum class ObjectClass : std::uint8_t {
#define X(name) name,
    QUORVI_STREAM_CLASSES(X)
#undef X
    Count
};
// clang-format on

inline constexpr std::size_t class_count = static_cast<std::size_t>(ObjectClass::Count);

std::string_view property_name(Property p);
std::string_view class_name(ObjectClass c);

// How a property's value is written: a byte, a signed or unsigned 32-bit number, UTF-16 text
// counted in bytes, or the dictionary index of an enumeration value.
enum class ValueType : std::uint8_t { Bool, Int, LongWord, String, Enum };

struct PropertySpec {
    Property key;
    ValueType type;
};

struct ClassSpec {
    std::vector<PropertySpec> props;
    std::vector<ObjectClass> children;
};

inline constexpr std::uint16_t unknown_name = 0xFFFF;

// The tables with their names indexed: a dictionary entry resolves once to a name id, which
// then finds its class, or its property within a class, by array lookup.
struct Schema {
    std::array<ClassSpec, class_count> classes;
    std::unordered_map<std::string, std::uint16_t> name_ids;  // lower-case name -> id
    std::vector<int> class_of_name;                           // id -> class or -1
    // [class][name id] -> index into that class's props, or -1
    std::array<std::vector<int>, class_count> prop_of_name;

    const ClassSpec& of(ObjectClass c) const { return classes[static_cast<std::size_t>(c)]; }
    // The id of a name in any letter case, or unknown_name.
    std::uint16_t id_of(std::string_view name) const;
};

// Built on first use; read-only afterwards, so any thread may share it.
const Schema& schema();

}  // namespace quorvi::dataset::stream_schema
