// The peak list's Label command: the m/z and abundance of each checked peak as a text on the
// current spectrum's graph, kept in the plot-annotation store.
#pragma once

// `count`: the number of rows of the visible peak list.
void LabelPeaks(int count);
