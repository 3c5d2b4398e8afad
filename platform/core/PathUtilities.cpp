#include "PathUtilities.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <vector>

namespace BPrivate {

std::string MakeAbsolute(const std::string& path)
{
	if (!path.empty() && path[0] == '/')
		return path;
	std::vector<char> buffer(PATH_MAX);
	while (getcwd(buffer.data(), buffer.size()) == nullptr) {
		if (errno != ERANGE)
			return "/" + path;
		buffer.resize(buffer.size() * 2);
	}
	std::string absolute = buffer.data();
	if (path.empty())
		return absolute;
	if (absolute.back() != '/')
		absolute += '/';
	return absolute + path;
}

bool NeedsNormalizing(const std::string& path)
{
	if (path.size() > 1 && path.back() == '/')
		return true;
	for (size_t i = 0; i < path.size(); i++) {
		if (path[i] != '/')
			continue;
		size_t next = i + 1;
		if (next < path.size() && path[next] == '/')
			return true;
		if (path.compare(next, 1, ".") == 0
			&& (next + 1 == path.size() || path[next + 1] == '/'))
			return true;
		if (path.compare(next, 2, "..") == 0
			&& (next + 2 == path.size() || path[next + 2] == '/'))
			return true;
	}
	return false;
}

std::string NormalizeLexically(const std::string& path)
{
	std::vector<std::string> parts;
	size_t i = 0;
	while (i < path.size()) {
		while (i < path.size() && path[i] == '/')
			i++;
		size_t end = path.find('/', i);
		if (end == std::string::npos)
			end = path.size();
		std::string part = path.substr(i, end - i);
		i = end;
		if (part.empty() || part == ".")
			continue;
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
			continue;
		}
		parts.push_back(std::move(part));
	}
	if (parts.empty())
		return "/";
	std::string result;
	for (const std::string& part : parts) {
		result += '/';
		result += part;
	}
	return result;
}

std::string Canonicalize(const std::string& absolutePath)
{
	if (absolutePath.size() < PATH_MAX) {
		if (char* resolved = realpath(absolutePath.c_str(), nullptr)) {
			std::string result = resolved;
			free(resolved);
			return result;
		}
	}
	return NormalizeLexically(absolutePath);
}

void SplitPath(const std::string& path, std::string* directory, std::string* leaf)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos) {
		directory->assign(1, '/');
		*leaf = path;
		return;
	}
	*directory = slash == 0 ? std::string("/") : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

} // namespace BPrivate
