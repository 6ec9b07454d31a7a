/*
 * Constructs the delegate; every outlet starts null and the certificate array empty.
 */
#include "app/AppDelegate.h"

AppDelegate::AppDelegate() {}
