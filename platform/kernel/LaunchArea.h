#pragma once

// LaunchArea: the memory that a child started without waiting for it (ProcessLauncher's area
// option) lives on until it executes: a stack of its own, and its own copies of the path, the
// arguments, the environment and the file names it reads, so that the starting thread may go
// on at once and change or free its own. The child also leaves here why a step failed before it
// could execute. Owned by whoever waits for the child, and reused only after that child has
// been reaped. Not for two threads at once.

#include <cstddef>

#include "platform/support/SupportDefs.h"

class LaunchArea {
public:
	LaunchArea() = default;
	~LaunchArea();

	LaunchArea(const LaunchArea&) = delete;
	LaunchArea& operator=(const LaunchArea&) = delete;

	// Makes room for `bytes` of copies beside the stack, keeping the memory it has when that is
	// enough; B_NO_MEMORY when it cannot. What was copied before is lost.
	[[nodiscard]] status_t Reserve(size_t bytes);
	// The room for copies, aligned for pointers, and the top of the stack below it.
	char* Copies() const { return fBase; }
	char* StackTop() const { return fBase + fSize; }

	// Where the child writes the reason (an errno value) a step failed before it executed;
	// cleared by the launcher at each start.
	volatile int* StepErrorWord() { return &fStepError; }
	// B_OK, or why the last child could not execute its program. Read once it has ended.
	status_t StartError() const;

private:
	static constexpr size_t kStackSize = 64 * 1024;

	char* fBase = nullptr;
	// The bytes mapped at fBase: the copies' room, then the stack.
	size_t fSize = 0;
	volatile int fStepError = 0;
};
