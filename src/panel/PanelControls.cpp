// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/PanelControls.h"

namespace fantaro {

namespace {
constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < kFilters.size(); ++i) {
        if (static_cast<std::size_t>(kFilters[i].filter) != i) return false;
    }
    return true;
}
// FilterDefOf indexes the table by the enumerator.
static_assert(RowsInEnumOrder(), "kFilters: one row per Filter, in enum order");
}  // namespace

const FilterDef& FilterDefOf(Filter filter) { return kFilters.at(static_cast<std::size_t>(filter)); }

void SetStartParameters(CFantaroView& canvas) {
    canvas.SetParams(CanvasParams{});
}

}  // namespace fantaro
