-- A script of the build project: its source stays out of a build unless asked for.
local x = {}
return x
