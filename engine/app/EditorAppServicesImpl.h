#pragma once
// The application's answers to the editor (quit, restart, delayed calls, loaded game
// libraries), installed for the length of one engine run.

/// Installs the application's services for the editor.
void InstallEditorAppServices();
/// Removes them.
void RemoveEditorAppServices();
