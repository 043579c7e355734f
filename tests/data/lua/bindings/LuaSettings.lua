---@class LuaSettings : SettingsBase
---@field optimize boolean
---@field debug boolean
LuaSettings = {}

function LuaSettings:GenerateLuaBindings() end


