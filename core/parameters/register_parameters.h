#pragma once
// Plugs the classifier, custom-parameter and change-history pages into the generated record
// editor (the editor lives in a lower layer and asks for them through its hook).
void RegisterParametersClasses();
