#pragma once
// The panes under a client's contracts list, made by class name.

// Registers the service groups, services and resources panes by their class names.
void RegisterContractsWorkspaceClasses();
