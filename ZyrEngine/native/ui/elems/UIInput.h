#pragma once

// The input module's state: the captured element, the nesting depth of the
// input walk and its node storage. Started and stopped with the UI root.
void ui_input_init();
void ui_input_shutdown();
