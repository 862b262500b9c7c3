#pragma once
// Forward declarations of the asset layer, for headers that only pass these around.
namespace engine::asset {
class AssetPath;
class AssetServer;
class LoadContext;
class LoadState;
class Reader;
class UntypedHandle;
struct AssetLoadError;
struct UntypedAssetId;
struct Font;
struct Image;
struct TextureAtlasLayout;
template <class T>
class Assets;
template <class T>
class Handle;
template <class T>
struct AssetId;
template <class T>
struct AssetEvent;
} // namespace engine::asset
