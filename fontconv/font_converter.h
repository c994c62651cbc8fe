#pragma once
// Turns the companion product's "pelda.fnt" into the converter's "telk.fnt".

// The whole run; returns the exit status.
int convert_fonts();
