---@param a Object
---@return Object
function Instantiate(a) end

