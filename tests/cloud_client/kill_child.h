#pragma once
namespace tallowick::test {
// The writer the kill test runs in a child process and kills with SIGKILL.
int runCloudWriter(int argc, char** argv);
} // namespace tallowick::test
