/*
 * Runs an alert through the platform hook, or returns -1 without one.
 */
#include "app/cAlert.h"

#include "app/platform.h"

int cAlert::runModal() { return gPlatform.runAlert ? gPlatform.runAlert(this) : -1; }
