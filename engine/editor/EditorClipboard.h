#pragma once
// EditorClipboard: one field, or a whole object, to and from the system clipboard as YAML.
// The text is a map with one entry: for a field, keyed by the name of the field's type
// ("float", a class name) with the field's text form as its value; for a whole object (a path
// without steps), the object's entry as its asset holds it ("Type$id" and its fields).
// Copying only reads: an object without an entry in a YAML asset is written into a scratch
// document, and nothing is recorded or marked. Pasting reads the entry of the field's type
// into the field as one undoable change; a text of another type, or one that does not parse,
// changes nothing:
//
//     editor_utils::CopyVarInfoToClipboard(field, value, type);
//     editor_utils::undoable_actions::execute::PasteVarInfoFromClipboard(otherField, otherValue, type);

#include "assets/UndoableAssetActions.h"

class ReflectedTypeBase;

namespace editor_utils
{
/// Puts the YAML of the field, or of the whole root object for a path without steps, on the
/// clipboard (object and type stand in when the path does not resolve); the clipboard stays
/// as it was when there is nothing to copy.
void CopyVarInfoToClipboard(const VarInfo& field, void* object, ReflectedTypeBase* type);

namespace undoable_actions::execute
{
/// Reads the clipboard's entry of the field's type into the field as one undoable change.
void PasteVarInfoFromClipboard(const VarInfo& field, void* object, ReflectedTypeBase* type);
} // namespace undoable_actions::execute
} // namespace editor_utils
