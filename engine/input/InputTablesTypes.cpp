// The named tables' text forms.

#include "input/InputTablesTypes.h"

#include "core/StringsStorage.h"
#include "input/InputsState.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/TextSerializer.h"

#include <qx/yaml/Yaml.h>

#include <string>
#include <vector>

namespace
{
// Gives the two named tables of an input snapshot their reflected types, so that a recording can
// store them as text and read them back. The shared template handles construction, destruction,
// copying and the lookup of an entry, while each derived class supplies only its own Serialize and
// Deserialize. Reading merges into the table it is given: entries that parse are stored even when
// others fail, and the result is then false. The accessors at the end hand out one static type
// object per table.
template <class Table>
class TableType : public ReflectedTypeBase
{
public:
    explicit TableType(const char* name)
        : ReflectedTypeBase(name, sizeof(Table), false)
    {
    }
    void Construct(void* value) const override { new (value) Table(); }
    void Destruct(void* value) const override { static_cast<Table*>(value)->~Table(); }
    void CopyAssign(void* dst, const void* src) const override
    {
        *static_cast<Table*>(dst) = *static_cast<const Table*>(src);
    }

protected:
    /// The table's entry for name, added under the interned name when missing.
    static auto& Entry(Table& table, const std::string& name)
    {
        // Looked up before interning, so a name the table already holds does not go through
        // StringsStorage. The keys are string_views and name is a temporary of the caller, so a
        // new key must view the interned text or it would dangle.
        auto it = table.find(std::string_view(name));
        if (it == table.end())
            it = table.emplace(StringsStorage::GetView(name), typename Table::mapped_type{}).first;
        return it.value();
    }
};

class ButtonStatesTableType final : public TableType<ButtonStatesTable>
{
public:
    ButtonStatesTableType()
        : TableType("InputButtonStates")
    {
    }
    bool Serialize(TextSerializer& serializer, const void* value) const override
    {
        // Set before the loop so that an empty table is typed as a map too, the kind Deserialize
        // insists on.
        serializer.SetType(TextSerializerType::Map);
        for (const auto& [name, state] : *static_cast<const ButtonStatesTable*>(value))
        {
            TextSerializer entry = serializer.AppendChild(name);
            entry.SetType(TextSerializerType::Sequence);
            // Flow style keeps the triple on one line: a button pressed in this update and still
            // held is written as [true, true, false].
            entry.GetYamlNode().SetFlow(true);
            entry.AppendArrayChild() << state.isPressed;
            entry.AppendArrayChild() << state.justPressed;
            entry.AppendArrayChild() << state.justReleased;
        }
        return true;
    }
    bool Deserialize(const TextSerializer& serializer, void* value) const override
    {
        if (!serializer.IsMap())
            return false;
        auto& table = *static_cast<ButtonStatesTable*>(value);
        bool ok = true;
        for (const std::string& name : serializer.GetChildrenNames())
        {
            const TextSerializer entry = serializer.Child(std::string_view(name));
            // Filled as a local first, so an entry that fails at its second or third flag leaves
            // the table's old value whole.
            ButtonState state;
            if (!entry.IsSequence() || entry.Size() != 3 || !(entry.Child(0) >> state.isPressed) ||
                !(entry.Child(1) >> state.justPressed) || !(entry.Child(2) >> state.justReleased))
            {
                ok = false;
                continue;
            }
            Entry(table, name) = state;
        }
        return ok;
    }
};

class AxisStatesTableType final : public TableType<AxisStatesTable>
{
public:
    AxisStatesTableType()
        : TableType("InputAxisStates")
    {
    }
    bool Serialize(TextSerializer& serializer, const void* value) const override
    {
        serializer.SetType(TextSerializerType::Map);
        for (const auto& [name, axisValue] : *static_cast<const AxisStatesTable*>(value))
            serializer.AppendChild(name) << axisValue;
        return true;
    }
    bool Deserialize(const TextSerializer& serializer, void* value) const override
    {
        if (!serializer.IsMap())
            return false;
        auto& table = *static_cast<AxisStatesTable*>(value);
        bool ok = true;
        for (const std::string& name : serializer.GetChildrenNames())
        {
            float axisValue = 0.0f;
            // A value that does not parse skips only its own name; the axis keeps what it had and
            // the loop goes on.
            if (!(serializer.Child(std::string_view(name)) >> axisValue))
            {
                ok = false;
                continue;
            }
            Entry(table, name) = axisValue;
        }
        return ok;
    }
};
} // namespace

namespace input_tables
{
ReflectedTypeBase* ButtonStatesType()
{
    // Built on the first call and shared by all later ones; callers get a pointer to a static and
    // must not delete it.
    static ButtonStatesTableType type;
    return &type;
}

ReflectedTypeBase* AxisStatesType()
{
    static AxisStatesTableType type;
    return &type;
}
} // namespace input_tables
