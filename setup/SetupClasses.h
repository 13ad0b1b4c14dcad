#pragma once

// What the setup assistant needs before its main controller starts.
namespace veldry::setup {

// Its resources (the description, strings, logo and introduction), linked into the program and
// into the tests.
void initResources();

// Puts the setup assistant's classes into the assistants' registry: the engine and the panes of
// the setup framework, the introduction as AKStartPaneController and the steps pane with its
// next-pane rule as SAThirdPaneController.
void registerClasses();

} // namespace veldry::setup
