#pragma once

// A test that ends the process on purpose (the child of a test that checks the exit code) says
// so; any other exit while a test runs fails the binary.
void AllowExitInsideThisTest();
