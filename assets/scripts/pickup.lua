-- What the pickups share: Take(instance, event, give) calls give with the PlayerController of
-- the body that entered the pickup's sensor, once, and then takes the pickup out of the scene.
-- Bodies without a player controller are left alone.
local Pickup = {}

function Pickup.Take(instance, event, give)
    if instance.taken then
        return
    end
    local other = event.bodyB:gameObject()
    local player = other and other:GetComponent("PlayerController")
    if not player then
        return
    end
    instance.taken = true
    give(player)
    local go = instance:gameObject()
    go:GetScene():RemoveGameObject(go)
end

return Pickup
