#pragma once
// The classes the clients program looks up by name, registered once at start-up (the class
// registry of ui/class_registry.h): the main window, the splash, and the frames of the left
// pane and of the client tabs.
void RegisterClientsClasses();
// The reference editors of the modules above the references (tariffs, packages, notifications,
// resources, client card), which the reference editors open by class name.
void RegisterModuleReferenceEditors();
// The classifier tree, by its class name for the references menu; apart since its mode names
// clash with the client group tree's.
void RegisterClassifierFrames();
// The RADIUS sessions of the statistics, as a window of their own for the RADIUS menu.
void RegisterRadSessionsWindow();
