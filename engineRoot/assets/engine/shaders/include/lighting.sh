// Direct lighting of the engine's PBR shading: the directional light of the view and a
// GGX specular term with Schlick's Fresnel.
#pragma once
#include "common.sh"

uniform vec4 u_lightDir;   // xyz: direction the light travels, in world space
uniform vec4 u_lightColor; // rgb: colour times intensity
uniform vec4 u_time;

float DistributionGGX(float nDotH, float roughness)
{
    float a = roughness * roughness;
    float a2 = a * a;
    float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
    return a2 / max(QX_PI * d * d, 1e-5);
}

float GeometrySmith(float nDotV, float nDotL, float roughness)
{
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    float gv = nDotV / (nDotV * (1.0 - k) + k);
    float gl = nDotL / (nDotL * (1.0 - k) + k);
    return gv * gl;
}

vec3 FresnelSchlick(float cosTheta, vec3 f0)
{
    return f0 + (1.0 - f0) * pow(clamp(1.0 - cosTheta, 0.0, 1.0), 5.0);
}

// Outgoing radiance towards viewDir from light of the given radiance arriving from lightDir.
vec3 ShadeLight(vec3 albedo, float metallic, float roughness, vec3 normal, vec3 viewDir, vec3 lightDir, vec3 radiance)
{
    vec3 halfDir = normalize(lightDir + viewDir);
    float nDotL = max(dot(normal, lightDir), 0.0);
    float nDotV = max(dot(normal, viewDir), 1e-4);
    float nDotH = max(dot(normal, halfDir), 0.0);
    vec3 f0 = mix(vec3(0.04), albedo, metallic);
    vec3 fresnel = FresnelSchlick(max(dot(halfDir, viewDir), 0.0), f0);
    vec3 specular = DistributionGGX(nDotH, roughness) * GeometrySmith(nDotV, nDotL, roughness) * fresnel / max(4.0 * nDotV * nDotL, 1e-4);
    vec3 diffuse = (1.0 - fresnel) * (1.0 - metallic) * albedo / QX_PI;
    return (diffuse + specular) * radiance * nDotL;
}

// Outgoing radiance towards viewDir from the view's directional light.
vec3 DirectLight(vec3 albedo, float metallic, float roughness, vec3 normal, vec3 viewDir)
{
    vec3 lightDir = -normalize(u_lightDir.xyz + vec3(0.0, 0.0, 1e-6));
    return ShadeLight(albedo, metallic, roughness, normal, viewDir, lightDir, u_lightColor.rgb);
}
