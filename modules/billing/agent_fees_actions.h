#pragma once
// The agent-fee commands of the service groups pane.

class QMenu;
class TframeContractsChild;

// Adds the four agent-fee commands to the pane's menu (a separator before them).
void AddAgentFeesActions(TframeContractsChild *AFrame, QMenu *AMenu);
// Sets the service groups pane's hook, so that the panes made from then on have the commands.
void PlugAgentFeesActions();
