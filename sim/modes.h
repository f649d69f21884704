#pragma once
// Entry points of the qord-sim program's modes. Each returns the process
// exit code. argv[0] is the mode name.

int RunExecutorMode(int argc, char** argv);
int RunConfigMode(int argc, char** argv);
int RunQuotesMode(int argc, char** argv);
int RunAllMode(int argc, char** argv);
int RunCustomerMode(int argc, char** argv);
