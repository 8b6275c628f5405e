#pragma once

// A test that ends the process on purpose (the child of a test that checks the exit code) says
// so; any other exit fails the binary, whenever it comes.
void AllowExitInsideThisTest();
