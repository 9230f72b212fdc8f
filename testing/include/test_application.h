// The one QApplication of a test program built with the application main (vorn_add_test's
// APPLICATION): made before the first test, destroyed after the last, on the offscreen platform
// unless QT_QPA_PLATFORM names another.
#pragma once

#include <QApplication>

// The program's application object.
QApplication& TestApplication();

// For a test that must run where no application object exists: the first call runs the current
// test again in a child process of this program that makes no application, checks that it
// passed and answers true (the test then returns); in that child it answers false and the test
// goes on.
bool RerunWithoutApplication();

// For a test that measures the process's memory: under AddressSanitizer, whose quarantine keeps
// freed memory resident (so a test's churn would count as its peak), the first call runs the
// current test again in a child process with no quarantine, takes its verdict and answers true
// (the test then returns); in that child, and in a build without AddressSanitizer, it answers
// false and the test goes on.
bool RerunWithoutSanitizerQuarantine();
