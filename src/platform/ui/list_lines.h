// The height of a list box's lines, for panels that must fit a number of lines into a space
// the style's own lines are too tall for.
#pragma once

// Every line of the list box `pixels` high (0, as loaded: the style's own height). The lines
// shown (ATTR_VISIBLE_LINES) count in this height.
int set_list_line_height(int panel, int control, int pixels);
int get_list_line_height(int panel, int control, int& pixels);
