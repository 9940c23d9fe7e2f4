/**
	The media list of the demo course. The files lie in the installation's
	data/<type>/ folders under their disguised names (.dfg a Flash movie, some
	of them scrambled; .gms a 3D model, plain); the savable Flash documents
	have their Word document (.doc) beside them.
**/
class DemoMedia {
	public static function items():Array<MediaItem> {
		return [
			new MediaItem("pendulum.dfg", "animation", "Маятник", "Колебания маятника"),
			new MediaItem("wave.dfg", "video", "Волна", "Поперечная волна"),
			new MediaItem("density.dfg", "table", "Плотность", "Плотность веществ"),
			new MediaItem("units.dfg", "reference", "Единицы", "Единицы физических величин"),
			new MediaItem("conduction.dfg", "vocab", "Теплопроводность", "Словарь: теплопроводность"),
			new MediaItem("molecule.gms", "interact", "Метан", "Молекула метана (3D)"),
			new MediaItem("pendulum.gms", "interact", "Маятник-3D", "Маятник на подставке (3D)"),
			new MediaItem("planet.gms", "interact", "Планета", "Рельеф планеты (3D)"),
		];
	}
}
