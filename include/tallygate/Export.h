#pragma once
// The shared libraries are built with hidden visibility: a program that links
// them sees only what carries TALLYGATE_API, the classes and functions of
// these headers. Everything else stays the libraries' own business, so it can
// change without breaking programs built against an earlier 1.x release.
#define TALLYGATE_API __attribute__((visibility("default")))
