// The text listings the deconvolution windows save: written through a temporary file, with one
// wording for a listing that could not be written.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Runs `writer` on the temporary file; it returns false at the first print that failed, whose
// errno the message then names. 0 on success, else `error` says why.
int write_listing(const std::string& path, const std::function<bool(FILE*)>& writer,
                  std::string& error);
