#pragma once

// Random sequences of what a user and a window do to a grid over a dataset: filter changes,
// sorts, refreshes, cursor keys, clicks, rectangle, row and column selections, edits and
// deletions. After every step the grid, its dataset and the window's figures must agree. A run
// is fixed by its seed; a failure names the seed and the step, and the steps before it.

#include "dataset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <random>
#include <vector>

namespace vl {
class DataGrid;
}

namespace vl::test {

using GridRng = std::mt19937;

struct GridStep {
    QString name;
    std::function<void(GridRng &)> run;
    int weight = 1;
};

struct GridSequence {
    DataGrid *grid = nullptr;
    // Filter texts the dataset understands; one is picked at random, or none.
    QStringList filters;
    // A field that names a row across re-sorts (the frame's key), for sorts by title.
    QString keyField;
    // The window's own steps (its filter menus, its refresh); the grid's steps are added.
    std::vector<GridStep> steps;
    // Whether rows may be edited and deleted directly on the dataset.
    bool editRows = true;
    // The window's own checks after each step: an empty text when all is well.
    std::function<QString()> check;
};

// Runs `count` random steps; returns the first fault found ("seed …, step …: …"), or an empty
// text. VL_GRID_SEED in the environment replaces `seed` (to replay a failure).
QString runGridSequence(const GridSequence &sequence, quint32 seed, int count);

// The grid's own consistency: rows, cursor, selection, footers, painting. Empty when sound.
QString checkGrid(DataGrid &grid);

} // namespace vl::test
