---@enum Mode
Mode = {
	Idle = 0,
	["2D"] = 1,
}

