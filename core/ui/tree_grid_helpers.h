#pragma once
// Free routines for setting up a tree grid and keeping its column layout between runs.

#include <QString>

#include "treegrid/tree_nodes.h"

class TVirtualStringTree;

// Clears the selection of a multi-select tree, scrolls Node into the middle, selects and focuses it.
void FocusTreeNode(TVirtualStringTree *Tree, PVirtualNode Node);
// Row height, indent and header height from the tree's font and the screen density.
void AdjustTreeRowHeight(TVirtualStringTree *Tree);
// The application's default font for the tree and its header, then AdjustTreeRowHeight.
void SetTreeDefaultFont(TVirtualStringTree *Tree);
// Hides a shown hint (it may belong to a node about to go), then clears the tree.
void ClearTreeView(TVirtualStringTree *Tree);
// Column widths and order (and the header's sort) under keys that start with Prefix in a section
// of the settings store.
void LoadTreeColumns(const QString &Section, const QString &Prefix, TVirtualStringTree *Tree, bool LoadSort);
void SaveTreeColumns(const QString &Section, const QString &Prefix, TVirtualStringTree *Tree, bool ClearSection,
                     bool SaveSort);
