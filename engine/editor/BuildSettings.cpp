// The build settings' reflection and their MakeBuild button.

#include "editor/BuildSettings.h"

#include "editor/Editor.h"
#include "serialization/EditorButtonAttribute.h"

// Registers the fields of a build description and its one action with the reflection system; the
// action, run on a settings object, forwards that object to the editor, so no build logic lives
// here.
REFLECT_BEGIN(BuildSettings)
REFLECT_FIELD(shipEditor);
REFLECT_FIELD(packGameExecutable);
REFLECT_FIELD(packEditorExecutable);
REFLECT_FIELD(includeAllScenes);
REFLECT_FIELD(scenes);
REFLECT_FIELD(name);
REFLECT_FIELD(platform);
REFLECT_FIELD(targetRendererTypes);
REFLECT_FIELD(maxCompressedImageSize);
REFLECT_FIELD(archiveAssets);
REFLECT_FIELD(compressArchives);
REFLECT_FIELD(includeLuaSourceFiles);
REFLECT_FIELD(bundlePerScene);
REFLECT_METHOD(MakeBuild).AddAttribute<EditorButtonAttribute>();
REFLECT_END()

void BuildSettings::MakeBuild()
{
    // Passes a pointer to this object, so the call starts from the field values as they stand now,
    // including edits not yet saved.
    Editor::MakeBuild(this);
}
