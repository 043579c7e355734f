#pragma once
// The text forms of an input snapshot's named tables, as an input recording holds them:
// "buttonStates" maps each button name to [isPressed, justPressed, justReleased], "axisStates"
// each axis name to its value. Reading replaces the values of the names it holds and adds
// the names that are missing (interned); names it does not hold are left as they are.

class ReflectedTypeBase;

namespace input_tables
{
/// The type object of ButtonStatesTable.
ReflectedTypeBase* ButtonStatesType();
/// The type object of AxisStatesTable.
ReflectedTypeBase* AxisStatesType();
} // namespace input_tables
